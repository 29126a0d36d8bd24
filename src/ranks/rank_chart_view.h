#pragma once
// CRankChartView: the rank chart of the Ranks tab's sites on screen, and the window it sits in
// with "Save picture..." (PNG or SVG). It only paints what it is given: the history is read off
// the UI thread by the page. UI thread only.
#include "ranks/rank_chart.h"
#include "ranks/ranks_lookup.h"

#include <QDialog>
#include <QWidget>

class CRankChartView : public QWidget {
    Q_OBJECT
public:
    explicit CRankChartView(QWidget* parent = nullptr);
    void SetSeries(std::vector<CRankSeries> series);
    const std::vector<CRankSeries>& Series() const { return m_series; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<CRankSeries> m_series;
};

// The series a chart draws from a site's history: one per list, the dates it has a rank on.
// CrUX's buckets are drawn as ranks too (the bucket's upper bound).
std::vector<CRankSeries> ChartSeries(const std::vector<CHistorySeries>& history);

class CRankChartWindow : public QDialog {
    Q_OBJECT
public:
    explicit CRankChartWindow(QWidget* parent);
    CRankChartView* View() const { return m_view; }

private:
    void OnSavePicture();

    CRankChartView* m_view = nullptr;
};
