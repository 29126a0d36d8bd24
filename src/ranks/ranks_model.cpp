#include "ranks/ranks_model.h"

#include <algorithm>
#include <optional>

namespace {

// A number to sort by; nullopt for a cell without a figure.
std::optional<int64_t> NumberOf(const CSiteFigures& f, int column) {
    switch (column) {
    case CRanksModel::kTrancoRank:
        return f.figures.trancoRank;
    case CRanksModel::kChange:
        if (!f.figures.trancoRank || !f.figures.trancoHasPrev)
            return std::nullopt;
        return f.figures.trancoPrevRank ? ChangeValue(f.figures) : INT64_MAX; // "new" first
    case CRanksModel::kMajesticRank:
        return f.figures.majesticRank;
    case CRanksModel::kRefSubnets:
        return f.figures.majesticRank ? std::optional<int64_t>(f.figures.refSubnets) : std::nullopt;
    case CRanksModel::kRefIps:
        return f.figures.majesticRank ? std::optional<int64_t>(f.figures.refIps) : std::nullopt;
    case CRanksModel::kHarmonicPos:
        return f.figures.harmonicPos;
    case CRanksModel::kPageRankPos:
        return f.figures.harmonicPos ? std::optional<int64_t>(f.figures.pageRankPos) : std::nullopt;
    case CRanksModel::kHosts:
        return f.figures.harmonicPos ? std::optional<int64_t>(f.figures.hosts) : std::nullopt;
    case CRanksModel::kCrux:
        return f.figures.cruxBucket;
    default:
        return std::nullopt;
    }
}

} // namespace

// The arrows are pictures to a screen reader, which would say "black up-pointing triangle"
// or nothing; the figures behind them say it in words.
std::string CRanksModel::ChangeWords(const CDomainFigures& f) {
    return ChangeText(f, {"up ", "down ", "unchanged"});
}

std::string CRanksModel::CellAccessibleText(int row, int column) const {
    if (column == kChange && row >= 0 && row < static_cast<int>(m_rows.size()))
        return ChangeWords(m_rows[static_cast<size_t>(row)].figures);
    return CellText(row, column);
}

void CRanksModel::SetRows(std::vector<CSiteFigures> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    // A reset does not sort by itself, so the remembered order is applied here; -1 means no column
    // was chosen and the rows stay as given.
    if (m_nSortColumn >= 0)
        sort(m_nSortColumn, m_sortOrder);
}

static_assert(static_cast<int>(ERanksColumn::Crux) == CRanksModel::kCrux,
              "the model's columns are the logic's, in its order");

std::string CRanksModel::HeaderText(int column) {
    // Short titles where the logic's would crowd the list.
    switch (column) {
    case kHarmonicPos:
        return "CC harmonic";
    case kPageRankPos:
        return "CC PageRank";
    default:
        return column >= 0 && column < kColumns ? ColumnTitle(static_cast<ERanksColumn>(column))
                                                : std::string();
    }
}

std::string CRanksModel::CellText(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0 || column >= kColumns)
        return {};
    return FigureText(m_rows[static_cast<size_t>(row)], static_cast<ERanksColumn>(column));
}

int CRanksModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CRanksModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant CRanksModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(CellText(index.row(), index.column()));
    if (role == Qt::AccessibleTextRole)
        return QString::fromStdString(CellAccessibleText(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole && index.column() >= kTrancoRank)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant CRanksModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QString::fromStdString(HeaderText(section));
    return QAbstractTableModel::headerData(section, orientation, role);
}

void CRanksModel::sort(int column, Qt::SortOrder order) {
    // Column -1, which a view sends when no sort indicator is set, is ignored, and the remembered
    // column is left alone.
    if (column < 0 || column >= kColumns)
        return;
    m_nSortColumn = column;
    m_sortOrder = order;
    const bool asc = order == Qt::AscendingOrder;
    emit layoutAboutToBeChanged();
    if (column == kSite || column == kDomain) {
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [&](const CSiteFigures& a, const CSiteFigures& b) {
                             const std::string ta = column == kSite ? a.site : DomainText(a);
                             const std::string tb = column == kSite ? b.site : DomainText(b);
                             // Descending swaps the operands; negating the test would put equal
                             // rows before each other, which std::stable_sort does not permit.
                             return asc ? ta < tb : tb < ta;
                         });
    } else {
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [&](const CSiteFigures& a, const CSiteFigures& b) {
                             const auto na = NumberOf(a, column);
                             const auto nb = NumberOf(b, column);
                             // Two blanks give false, so they tie and keep their order. The test
                             // comes before asc is looked at, which holds blanks last in both
                             // directions.
                             if (!na || !nb)
                                 return na.has_value() && !nb.has_value(); // blanks last
                             return asc ? *na < *nb : *nb < *na;
                         });
    }
    emit layoutChanged();
}
