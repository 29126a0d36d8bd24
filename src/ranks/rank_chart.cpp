#include "ranks/rank_chart.h"

#include "controls/picture_file.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

bool IsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

QColor SeriesColour(size_t i, size_t n, const QPalette& palette) {
    const int hue = static_cast<int>((i * 360 / std::max<size_t>(n, 1) + 210) % 360);
    return IsDark(palette) ? QColor::fromHsv(hue, 150, 240) : QColor::fromHsv(hue, 220, 170);
}

QString DateText(int day) {
    using namespace std::chrono;
    const year_month_day ymd{sys_days{days{day}}};
    return QString::asprintf("%04d-%02u-%02u", static_cast<int>(ymd.year()),
                             static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

} // namespace

int DayOfDate(const std::string& date) {
    using namespace std::chrono;
    int y = 0;
    unsigned m = 0, d = 0;
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' ||
        std::sscanf(date.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3)
        return -1;
    const year_month_day ymd{year{y}, month{m}, day{d}};
    if (!ymd.ok())
        return -1;
    return static_cast<int>(sys_days{ymd}.time_since_epoch().count());
}

double CRankChartScale::Y(int64_t rank) const {
    if (maxRank <= minRank)
        return (top + bottom) / 2;
    const double r = static_cast<double>(std::clamp(rank, minRank, maxRank));
    const double t =
        logarithmic
            ? (std::log(r) - std::log(static_cast<double>(minRank))) /
                  (std::log(static_cast<double>(maxRank)) - std::log(static_cast<double>(minRank)))
            : (r - static_cast<double>(minRank)) / static_cast<double>(maxRank - minRank);
    return top + t * (bottom - top); // smaller ranks higher up
}

double CRankChartScale::X(const std::string& date) const {
    const int day = DayOfDate(date);
    if (lastDay <= firstDay)
        return (left + right) / 2;
    return left + (right - left) * static_cast<double>(day - firstDay) /
                      static_cast<double>(lastDay - firstDay);
}

CRankChartScale RankChartScale(const std::vector<CRankSeries>& series, const QRectF& rect) {
    CRankChartScale s;
    s.left = rect.left() + rect.width() * 0.12;
    s.right = rect.right() - rect.width() * 0.04;
    s.top = rect.top() + rect.height() * 0.06;
    s.bottom = rect.bottom() - rect.height() * 0.22; // dates and the key below
    int64_t lo = INT64_MAX, hi = 0;
    int first = INT32_MAX, last = INT32_MIN;
    for (const CRankSeries& line : series)
        for (const CRankPoint& p : line.points) {
            const int day = DayOfDate(p.date);
            if (p.rank <= 0 || day < 0)
                continue;
            lo = std::min(lo, p.rank);
            hi = std::max(hi, p.rank);
            first = std::min(first, day);
            last = std::max(last, day);
        }
    if (hi == 0)
        return s;
    s.logarithmic = hi > lo * 20;
    // Zoomed to the data with a little room; never past rank 1.
    if (s.logarithmic) {
        s.minRank = std::max<int64_t>(1, static_cast<int64_t>(std::floor(lo / 1.25)));
        s.maxRank = static_cast<int64_t>(std::ceil(hi * 1.25));
    } else {
        const int64_t pad = std::max<int64_t>(1, (hi - lo) / 10);
        s.minRank = std::max<int64_t>(1, lo - pad);
        s.maxRank = hi + pad;
    }
    s.firstDay = first;
    s.lastDay = last;
    return s;
}

std::vector<int64_t> RankTicks(const CRankChartScale& scale, int most) {
    std::vector<int64_t> ticks;
    if (scale.maxRank <= scale.minRank)
        return {scale.minRank};
    if (scale.logarithmic) {
        for (int64_t decade = 1; decade <= scale.maxRank; decade *= 10)
            for (int64_t f : {1, 2, 5})
                if (decade * f >= scale.minRank && decade * f <= scale.maxRank)
                    ticks.push_back(decade * f);
        while (static_cast<int>(ticks.size()) > most) { // keep the powers of ten only
            std::vector<int64_t> fewer;
            for (int64_t t : ticks)
                if (std::to_string(t).find_first_not_of('0', 1) == std::string::npos &&
                    std::to_string(t)[0] == '1')
                    fewer.push_back(t);
            if (fewer.size() == ticks.size() || fewer.empty())
                break;
            ticks = fewer;
        }
        return ticks;
    }
    const double span = static_cast<double>(scale.maxRank - scale.minRank);
    double step = std::pow(10, std::floor(std::log10(span / most)));
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (span / (step * f) <= most) {
            step *= f;
            break;
        }
    const auto istep = std::max<int64_t>(1, static_cast<int64_t>(step));
    for (int64_t t = (scale.minRank + istep - 1) / istep * istep; t <= scale.maxRank; t += istep)
        ticks.push_back(t);
    return ticks;
}

void DrawRankChart(QPainter& painter, const QRectF& rect, const std::vector<CRankSeries>& series,
                   const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect, palette.color(QPalette::Base));
    const CRankChartScale s = RankChartScale(series, rect);
    const QColor text = palette.color(QPalette::Text);
    QColor grid = palette.color(QPalette::Mid);
    grid.setAlphaF(0.5);
    QFont font = painter.font();
    font.setPointSizeF(std::clamp(rect.height() / 45, 6.0, 10.0));
    painter.setFont(font);
    const QFontMetricsF fm(font);

    // Rank axis: marks and their lines across the plot.
    for (int64_t t : RankTicks(s)) {
        const double y = s.Y(t);
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(s.left, y), QPointF(s.right, y));
        painter.setPen(text);
        const QString label = QString::number(t);
        painter.drawText(QPointF(s.left - 6 - fm.horizontalAdvance(label), y + fm.ascent() / 2.5),
                         label);
    }
    // Date axis: the first and last dates and up to three between.
    painter.setPen(QPen(grid, 1));
    painter.drawLine(QPointF(s.left, s.bottom), QPointF(s.right, s.bottom));
    const int span = s.lastDay - s.firstDay;
    const int marks = span <= 0 ? 1 : std::min(5, span + 1);
    for (int i = 0; i < marks; ++i) {
        const int day = marks == 1 ? s.firstDay : s.firstDay + span * i / (marks - 1);
        const QString label = DateText(day);
        const double x =
            marks == 1 ? (s.left + s.right) / 2 : s.left + (s.right - s.left) * i / (marks - 1);
        painter.setPen(text);
        painter.drawText(QPointF(std::clamp(x - fm.horizontalAdvance(label) / 2, rect.left(),
                                            rect.right() - fm.horizontalAdvance(label) - 4),
                                 s.bottom + fm.height() + 2),
                         label);
    }
    // The lines, then their key below the dates.
    double keyX = s.left;
    const double keyY = s.bottom + fm.height() * 2.6;
    for (size_t i = 0; i < series.size(); ++i) {
        const QColor colour = SeriesColour(i, series.size(), palette);
        std::vector<CRankPoint> points = series[i].points;
        std::erase_if(points,
                      [](const CRankPoint& p) { return p.rank <= 0 || DayOfDate(p.date) < 0; });
        std::sort(points.begin(), points.end(),
                  [](const auto& a, const auto& b) { return a.date < b.date; });
        QPainterPath path;
        for (size_t k = 0; k < points.size(); ++k) {
            const QPointF p(s.X(points[k].date), s.Y(points[k].rank));
            k == 0 ? path.moveTo(p) : path.lineTo(p);
        }
        painter.setPen(QPen(colour, std::max(1.5, rect.height() / 250)));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.setBrush(colour);
        for (const CRankPoint& p : points)
            painter.drawEllipse(QPointF(s.X(p.date), s.Y(p.rank)), 2.5, 2.5);
        const QString label = QString::fromUtf8(series[i].label.c_str());
        painter.fillRect(QRectF(keyX, keyY - fm.ascent() / 2 - 2, 14, 4), colour);
        painter.setPen(text);
        painter.drawText(QPointF(keyX + 18, keyY), label);
        keyX += 18 + fm.horizontalAdvance(label) + 16;
    }
    painter.restore();
}

bool SaveRankChart(const std::string& path, const std::vector<CRankSeries>& series,
                   const QPalette& palette, QSize size, std::string& error) {
    return SavePicture(
        path, size, palette.color(QPalette::Base),
        [&](QPainter& painter, const QRectF& rect) {
            DrawRankChart(painter, rect, series, palette);
        },
        "Ranks over time", error);
}
