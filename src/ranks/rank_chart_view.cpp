#include "ranks/rank_chart_view.h"

#include "common/data_file.h"
#include "platform/data_folder.h"
#include "platform/prompter.h"
#include "platform/text_conv.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

CRankChartView::CRankChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ranksChartView"));
    setAccessibleName(QStringLiteral("Rank chart"));
    setMinimumSize(320, 200);
}

void CRankChartView::SetSeries(std::vector<CRankSeries> series) {
    m_series = std::move(series);
    update();
}

void CRankChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawRankChart(painter, QRectF(rect()), m_series, palette());
}

std::vector<CRankSeries> ChartSeries(const std::vector<CHistorySeries>& history) {
    std::vector<CRankSeries> out;
    for (const CHistorySeries& h : history) {
        CRankSeries s;
        s.label = h.label;
        for (const CHistoryPoint& p : h.points)
            if (p.rank && *p.rank > 0)
                s.points.push_back({p.date, *p.rank});
        if (!s.points.empty())
            out.push_back(std::move(s));
    }
    return out;
}

CRankChartWindow::CRankChartWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ranksChart"));
    setWindowTitle(QStringLiteral("Rank over time"));
    m_view = new CRankChartView(this);
    auto* save = new QPushButton(QStringLiteral("&Save picture..."), this);
    save->setObjectName(QStringLiteral("ranksChartSave"));
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, [this] { OnSavePicture(); });
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("ranksChartClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    resize(640, 400);
}

void CRankChartWindow::OnSavePicture() {
    QFileDialog dlg(this, QStringLiteral("Save picture"),
                    FromLocal(DataFolder() + "rank-chart.png"),
                    QStringLiteral("PNG pictures (*.png);;SVG drawings (*.svg)"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setDefaultSuffix(QStringLiteral("png"));
    if (Prompter().RunModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    const std::string path = ToLocal(dlg.selectedFiles().front());
    std::string error;
    if (!SaveRankChart(path, m_view->Series(), m_view->palette(), m_view->size(), error))
        AfxMessageBox("The picture cannot be saved: " + error);
}
