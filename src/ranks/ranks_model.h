#pragma once
// CRanksModel: the result list of the "Ranks" tab, one row per site typed. UI thread only.
// Sorting keeps "not in list" below every figure whichever way a column is sorted. The columns
// are the first of ERanksColumn, in its order; a list not held says "no list".
#include "ranks/ranks_lookup.h"

#include <QAbstractTableModel>

#include <string>
#include <vector>

class CRanksModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        kSite,
        kDomain,
        kTrancoRank,
        kChange,
        kMajesticRank,
        kRefSubnets,
        kRefIps,
        kHarmonicPos,
        kPageRankPos,
        kHosts,
        kCrux,
        kColumns
    };

    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(std::vector<CSiteFigures> rows);
    const std::vector<CSiteFigures>& Rows() const { return m_rows; }

    // Cell texts as shown, exported and copied.
    static std::string HeaderText(int column);
    std::string CellText(int row, int column) const;
    // What a screen reader says for a cell: the text, with the change in words ("up 3",
    // "down 2", "unchanged", "new") rather than arrows.
    std::string CellAccessibleText(int row, int column) const;
    static std::string ChangeWords(const CDomainFigures& f);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    std::vector<CSiteFigures> m_rows;
    int m_nSortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
