#pragma once
// The rank chart of the Ranks tab: rank over time for one site or several, one line per site
// and list, rank 1 at the top, the rank axis zoomed to the data (logarithmic when the ranks
// span more than a factor of twenty), the list dates along the bottom, drawn from the palette
// in force. One drawing serves the screen, a PNG and an SVG. UI thread.
#include <QPalette>
#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

class QPainter;
class QRectF;

struct CRankPoint {
    std::string date; // YYYY-MM-DD, the list's own date
    int64_t rank = 0; // 1 is the top
};

struct CRankSeries {
    std::string label; // "example.com, Tranco"
    std::vector<CRankPoint> points;
};

// Where a rank and a date go, for the drawing and its tests.
struct CRankChartScale {
    double top = 0, bottom = 1; // the plot's edges, in the drawing's units
    double left = 0, right = 1;
    int64_t minRank = 1, maxRank = 1;
    int firstDay = 0, lastDay = 0; // days since 1970
    bool logarithmic = false;
    double Y(int64_t rank) const;
    double X(const std::string& date) const;
};

// Days since 1970 of a YYYY-MM-DD date; -1 when it is none.
int DayOfDate(const std::string& date);
// The scale of the series in rect (room kept for the axes' labels).
CRankChartScale RankChartScale(const std::vector<CRankSeries>& series, const QRectF& rect);
// Rank axis marks: round figures inside the range (1, 2, 5, 10, 20, 50, ... when logarithmic).
std::vector<int64_t> RankTicks(const CRankChartScale& scale, int most = 8);

void DrawRankChart(QPainter& painter, const QRectF& rect, const std::vector<CRankSeries>& series,
                   const QPalette& palette);
// PNG or SVG by the name's ending; false with error set (the cause in words).
bool SaveRankChart(const std::string& path, const std::vector<CRankSeries>& series,
                   const QPalette& palette, QSize size, std::string& error);
