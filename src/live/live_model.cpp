#include "live/live_model.h"

#include "common/text.h"
#include "live/live_csv.h"
#include "live/live_expansion.h"
#include "platform/text_conv.h"

#include <QColor>
#include <QLocale>

#include <algorithm>
#include <iterator>

namespace {
std::string FoldAscii(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

// Ignoring case (ASCII letters folded; other bytes compared as they are), then as bytes.
int CompareKeywords(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? 1 : a == b ? 0 : -1; // lower case first on a tie
}
} // namespace

const CLiveRow& CLiveModel::Item(int item) const {
    return item < m_nShown ? m_merge.Rows()[static_cast<size_t>(item)]
                           : m_gone[static_cast<size_t>(item - m_nShown)];
}

// The list's order: by the sort column, then as the rows arrived (a total order, so a merge of
// sorted parts gives what a full sort would).
bool CLiveModel::Less(int x, int y) const {
    if (m_nFoldedColumn >= 0) {
        // The text columns, the common case: no row is looked at unless the folded texts tie.
        int c = Folded(x).compare(Folded(y));
        if (c == 0) {
            const std::string& ta = m_nSortColumn == kColQuery ? Item(x).query : Item(x).keyword;
            const std::string& tb = m_nSortColumn == kColQuery ? Item(y).query : Item(y).keyword;
            c = ta.compare(tb) < 0 ? 1 : ta == tb ? 0 : -1; // lower case first on a tie
        }
        if (c != 0)
            return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
        return x < y;
    }
    const CLiveRow& a = Item(x);
    const CLiveRow& b = Item(y);
    const bool goneA = x >= m_nShown, goneB = y >= m_nShown;
    int c = 0;
    switch (m_nSortColumn) {
    case -1:
        break;
    case kColPosition: {
        const int pa = goneA ? INT32_MAX : a.bestPosition, pb = goneB ? INT32_MAX : b.bestPosition;
        c = pa < pb ? -1 : pa > pb ? 1 : 0;
        break;
    }
    case kColNew: {
        const int na = goneA ? 2 : a.isNew ? 1 : 0, nb = goneB ? 2 : b.isNew ? 1 : 0;
        c = na - nb;
        break;
    }
    case kColSources:
        c = CompareKeywords(LiveSourcesText(a.sources, m_sourceNames),
                            LiveSourcesText(b.sources, m_sourceNames));
        break;
    case kColGroup:
        c = CompareKeywords(ItemInsight(x).group, ItemInsight(y).group);
        break;
    case kColScore: {
        const double sa = ItemInsight(x).score, sb = ItemInsight(y).score;
        c = sa < sb ? -1 : sa > sb ? 1 : 0;
        break;
    }
    case kColViews:
    case kColTrend: {
        // Rows without a figure come after every figure, whichever way the list is sorted.
        const auto va = ItemInsight(x).wikiViews, vb = ItemInsight(y).wikiViews;
        if (!va || !vb) {
            if (va.has_value() != vb.has_value())
                return va.has_value();
            break;
        }
        c = *va < *vb ? -1 : *va > *vb ? 1 : 0;
        break;
    }
    default:
        break;
    }
    if (c != 0)
        return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
    return x < y;
}

const CLiveInsight& CLiveModel::ItemInsight(int item) const {
    static const CLiveInsight kNone;
    return item < m_nShown && static_cast<size_t>(item) < m_insight.size()
               ? m_insight[static_cast<size_t>(item)]
               : kNone;
}

const CLiveInsight& CLiveModel::InsightAt(int i) const {
    return ItemInsight(m_order[static_cast<size_t>(i)]);
}

const std::vector<std::optional<int64_t>>& CLiveModel::MonthsAt(int i) const {
    static const std::vector<std::optional<int64_t>> kNone;
    const int item = m_order[static_cast<size_t>(i)];
    return item < m_nShown && static_cast<size_t>(item) < m_months.size()
               ? m_months[static_cast<size_t>(item)]
               : kNone;
}

void CLiveModel::LoadResult(const CLiveResult& result) {
    beginResetModel();
    m_merge.Clear();
    for (const CLiveRow& row : result.rows)
        m_merge.Put(row);
    m_merge.SetOutcome(result.hasPrevious, result.gone);
    m_insight = result.insight;
    m_insight.resize(m_merge.Rows().size());
    m_months = result.monthly;
    m_months.resize(m_merge.Rows().size());
    m_nShown = static_cast<int>(m_merge.Rows().size());
    m_gone.clear();
    if (m_bShowGone)
        for (const std::string& g : m_merge.Gone())
            m_gone.push_back(CLiveRow{g, 0, 0, std::string(), false});
    m_foldedRows.clear();
    m_foldedGone.clear();
    m_nFoldedColumn = -1;
    RebuildOrder();
    endResetModel();
}

const std::string& CLiveModel::Folded(int item) const {
    return item < m_nShown ? m_foldedRows[static_cast<size_t>(item)]
                           : m_foldedGone[static_cast<size_t>(item - m_nShown)];
}

void CLiveModel::UpdateFolded() {
    const bool text = m_nSortColumn == kColKeyword || m_nSortColumn == kColQuery;
    if (!text || m_nFoldedColumn != m_nSortColumn) {
        m_foldedRows.clear();
        m_foldedGone.clear();
        m_nFoldedColumn = text ? m_nSortColumn : -1;
        if (!text)
            return;
    }
    const auto fold = [this](const CLiveRow& row) {
        return FoldAscii(m_nSortColumn == kColQuery ? row.query : row.keyword);
    };
    const std::vector<CLiveRow>& rows = m_merge.Rows();
    m_foldedRows.resize(std::min(m_foldedRows.size(), static_cast<size_t>(m_nShown)));
    for (size_t i = m_foldedRows.size(); i < static_cast<size_t>(m_nShown); ++i)
        m_foldedRows.push_back(fold(rows[i]));
    m_foldedGone.clear();
    for (const CLiveRow& g : m_gone)
        m_foldedGone.push_back(fold(g));
}

void CLiveModel::RebuildOrder() {
    UpdateFolded();
    m_order.resize(static_cast<size_t>(rowCount()));
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = static_cast<int>(i);
    if (m_nSortColumn >= 0)
        std::sort(m_order.begin(), m_order.end(), [this](int a, int b) { return Less(a, b); });
}

// A change of the rows' order only: the views and the proxy keep their selection and current
// row through it.
void CLiveModel::Reorder(const std::function<void()>& change) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> items;
    items.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& i : before)
        items.push_back(m_order[static_cast<size_t>(i.row())]);
    change();
    if (!before.isEmpty()) {
        std::vector<int> rowOf(m_order.size());
        for (size_t r = 0; r < m_order.size(); ++r)
            rowOf[static_cast<size_t>(m_order[r])] = static_cast<int>(r);
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype k = 0; k < before.size(); ++k)
            after.push_back(index(rowOf[static_cast<size_t>(items[static_cast<size_t>(k)])],
                                  before[k].column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CLiveModel::sort(int column, Qt::SortOrder order) {
    Reorder([&] {
        m_nSortColumn = column >= 0 && column < kLiveColumns ? column : -1;
        m_sortOrder = order;
        RebuildOrder();
    });
}

void CLiveModel::Reset(const std::vector<std::string>* previous) {
    beginResetModel();
    m_merge.Clear();
    m_gone.clear();
    m_insight.clear();
    m_months.clear();
    m_nShown = 0;
    if (previous)
        m_merge.SetPrevious(*previous);
    RebuildOrder();
    endResetModel();
}

void CLiveModel::Restore(const CLiveMerge& merge) {
    beginResetModel();
    m_merge = merge;
    m_nShown = static_cast<int>(m_merge.Rows().size());
    m_gone.clear();
    if (m_bShowGone)
        for (const std::string& g : m_merge.Gone())
            m_gone.push_back(CLiveRow{g, 0, 0, std::string(), false});
    m_foldedRows.clear(); // they were the other list's
    RebuildOrder();
    endResetModel();
}

void CLiveModel::AddAnswers(const std::vector<CAnswer>& answers) {
    const int before = m_nShown;
    // Rows already shown whose sources or best position changed: in a list sorted by one of
    // those they move.
    std::vector<int> changed;
    // Merge first, then tell the views once.
    for (const CAnswer& answer : answers) {
        for (size_t i = 0; i < answer.suggestions.size(); ++i) {
            bool bAdded = false;
            const size_t row = m_merge.Add(answer.suggestions[i], answer.source,
                                           static_cast<int>(i + 1), answer.query, bAdded);
            if (row == SIZE_MAX || bAdded || static_cast<int>(row) >= before)
                continue;
            changed.push_back(static_cast<int>(row));
        }
    }
    const int after = static_cast<int>(m_merge.Rows().size());
    const bool goneShown = m_bShowGone && !m_gone.empty();
    if (after > before && goneShown) {
        // Gone rows sit after the merged ones as items, and a new row may be one of them.
        beginResetModel();
        m_nShown = after;
        m_gone.clear();
        for (const std::string& g : m_merge.Gone())
            m_gone.push_back(CLiveRow{g, 0, 0, std::string(), false});
        RebuildOrder();
        endResetModel();
        return;
    }
    if (after > before) {
        // The merge holds the rows already; the views learn of them here, at the end first.
        beginInsertRows(QModelIndex(), static_cast<int>(m_order.size()),
                        static_cast<int>(m_order.size()) + (after - before) - 1);
        for (int item = before; item < after; ++item)
            m_order.push_back(item);
        m_nShown = after;
        endInsertRows();
    }
    const bool moves = m_nSortColumn == kColSources || m_nSortColumn == kColPosition;
    if (m_nSortColumn >= 0 && (after > before || (moves && !changed.empty()))) {
        Reorder([&] {
            // The rows in place are in order: sort the batch's and merge them in.
            std::vector<char> placed(m_order.size(), 0);
            std::vector<int> batch;
            for (int item = before; item < after; ++item)
                batch.push_back(item);
            if (moves) {
                for (const int item : changed)
                    if (!placed[static_cast<size_t>(item)]) {
                        placed[static_cast<size_t>(item)] = 1;
                        batch.push_back(item);
                    }
            }
            std::vector<int> kept;
            kept.reserve(m_order.size());
            for (const int item : m_order)
                if (item < before && !placed[static_cast<size_t>(item)])
                    kept.push_back(item);
                else if (item >= m_nShown) // gone rows stay where they are sorted
                    kept.push_back(item);
            UpdateFolded();
            const auto less = [this](int a, int b) { return Less(a, b); };
            std::sort(batch.begin(), batch.end(), less);
            // Each of the batch's rows is placed by a binary search in what follows the one
            // before it: few comparisons for a long list, the rest copied in runs.
            m_order.clear();
            auto from = kept.begin();
            for (const int item : batch) {
                const auto at = std::lower_bound(from, kept.end(), item, less);
                m_order.insert(m_order.end(), from, at);
                m_order.push_back(item);
                from = at;
            }
            m_order.insert(m_order.end(), from, kept.end());
        });
        return;
    }
    if (!changed.empty()) {
        const auto [lo, hi] = std::minmax_element(changed.begin(), changed.end());
        // Unsorted, the merged rows are in arrival order: an item is its row.
        emit dataChanged(index(*lo, 0), index(*hi, kLiveColumns - 1));
    }
}

void CLiveModel::SetShowGone(bool bShow) {
    beginResetModel();
    m_bShowGone = bShow;
    m_gone.clear();
    if (bShow)
        for (const std::string& g : m_merge.Gone())
            m_gone.push_back(CLiveRow{g, 0, 0, std::string(), false});
    RebuildOrder();
    endResetModel();
}

int CLiveModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return m_nShown + (m_bShowGone ? static_cast<int>(m_gone.size()) : 0);
}

int CLiveModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kLiveColumns;
}

QVariant CLiveModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CLiveRow& row = RowAt(index.row());
    const bool gone = IsGoneRow(index.row());
    if (role == Qt::ForegroundRole && gone)
        return QColor(Qt::gray);
    const CLiveInsight& in = InsightAt(index.row());
    if (role == kLiveMonthsRole) {
        QList<QVariant> months;
        for (const std::optional<int64_t>& m : MonthsAt(index.row()))
            months.push_back(m ? QVariant(static_cast<qint64>(*m)) : QVariant());
        return months;
    }
    if (role == Qt::TextAlignmentRole &&
        (index.column() == kColScore || index.column() == kColViews))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::UserRole) // sort key
        return index.column() == kColPosition ? QVariant(gone ? INT32_MAX : row.bestPosition)
                                              : data(index, Qt::DisplayRole);
    if (role == Qt::ToolTipRole && index.column() == kColSources)
        return FromLocal(LiveSourcesText(row.sources, m_sourceNames));
    // The drawn trend is told to a screen reader by its last figure.
    if (role == Qt::AccessibleTextRole && index.column() == kColTrend)
        return in.wikiViews ? QStringLiteral("%1 views last month").arg(*in.wikiViews)
                            : QStringLiteral("no figures");
    // Grey says "gone" only to the eye: a screen reader hears the word.
    if (role == Qt::AccessibleTextRole && index.column() == kColNew)
        return data(index, Qt::DisplayRole);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case kColKeyword:
        return FromLocal(row.keyword);
    case kColSources:
        return FromLocal(LiveSourcesText(row.sources, m_sourceNames));
    case kColPosition:
        return gone ? QVariant(QString()) : QVariant(row.bestPosition);
    case kColQuery:
        return FromLocal(row.query);
    case kColNew:
        return gone ? QStringLiteral("gone") : row.isNew ? QStringLiteral("new") : QString();
    case kColGroup:
        return FromLocal(in.group);
    case kColScore:
        return gone || in.group.empty() ? QString() : FromLocal(LiveScoreText(in.score));
    case kColViews:
        return in.wikiViews ? QLocale().toString(static_cast<qint64>(*in.wikiViews)) : QString();
    default:
        return {};
    }
}

QVariant CLiveModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kColKeyword:
        return QStringLiteral("Keyword");
    case kColSources:
        return QStringLiteral("Sources");
    case kColPosition:
        return QStringLiteral("Best position");
    case kColQuery:
        return QStringLiteral("Query");
    case kColNew:
        return QStringLiteral("Change");
    case kColGroup:
        return QStringLiteral("Group");
    case kColScore:
        return QStringLiteral("Score");
    case kColViews:
        return QStringLiteral("Wiki views");
    case kColTrend:
        return QStringLiteral("Trend");
    default:
        return {};
    }
}

void CLiveFilterProxy::SetFilterText(const std::string& text) {
    m_include.clear();
    m_exclude.clear();
    const std::string words = CollapseBlanks(text);
    size_t pos = 0;
    while (pos < words.size()) {
        size_t end = words.find(' ', pos);
        if (end == std::string::npos)
            end = words.size();
        std::string w = ToLowerLocale(words.substr(pos, end - pos));
        if (w.size() > 1 && w[0] == '-')
            m_exclude.push_back(w.substr(1));
        else if (!w.empty() && w != "-")
            m_include.push_back(std::move(w));
        pos = end + 1;
    }
    invalidateFilter();
}

bool CLiveFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (m_include.empty() && m_exclude.empty())
        return true;
    const auto* model = static_cast<const CLiveModel*>(sourceModel());
    const std::string key = ToLowerLocale(model->RowAt(sourceRow).keyword);
    for (const std::string& w : m_include)
        if (key.find(w) == std::string::npos)
            return false;
    for (const std::string& w : m_exclude)
        if (key.find(w) != std::string::npos)
            return false;
    return true;
}

void CLiveFilterProxy::sort(int column, Qt::SortOrder order) {
    if (auto* model = qobject_cast<CLiveModel*>(sourceModel()))
        model->sort(column, order);
}
