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
void AppendFoldedAscii(const std::string& s, std::string& out) {
    for (const char c : s)
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
}

// The first eight bytes, the first highest, zero after the end: when two heads differ they
// order the texts as a byte comparison of the whole would.
uint64_t HeadOf(std::string_view s) {
    uint64_t head = 0;
    for (size_t i = 0; i < 8; ++i)
        head = head << 8 | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
    return head;
}

// Ignoring case (ASCII letters folded; other bytes compared as they are), then as bytes.
int CompareKeywords(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned values put bytes from 0x80 up after ASCII, whether or not char is signed.
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text starts with the other, the shorter comes first: "shoe" before "shoes".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // The byte order is turned round here: "Ab" is below "ab" in bytes, so this returns 1 and "ab"
    // goes first. Only identical texts give 0, which keeps the order of case variants fixed.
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
        int c = CompareFolded(x, y);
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
    m_nFoldedColumn = -1; // the texts were the other list's
    RebuildOrder();
    endResetModel();
}

std::string_view CLiveModel::Folded(int item) const {
    if (item >= m_nShown)
        return m_foldedGone[static_cast<size_t>(item - m_nShown)];
    const size_t end = m_foldedEnd[static_cast<size_t>(item)];
    const size_t begin = item > 0 ? m_foldedEnd[static_cast<size_t>(item - 1)] : 0;
    return std::string_view(m_foldedText.data() + begin, end - begin);
}

int CLiveModel::CompareFolded(int x, int y) const {
    const uint64_t hx = FoldedHead(x), hy = FoldedHead(y);
    if (hx != hy)
        return hx < hy ? -1 : 1;
    return Folded(x).compare(Folded(y));
}

void CLiveModel::UpdateFolded() {
    const bool text = m_nSortColumn == kColKeyword || m_nSortColumn == kColQuery;
    if (!text || m_nFoldedColumn != m_nSortColumn) {
        m_foldedText.clear();
        m_foldedEnd.clear();
        m_foldedHead.clear();
        m_nFoldedColumn = text ? m_nSortColumn : -1;
        if (!text)
            return;
    }
    const auto textOf = [this](const CLiveRow& row) -> const std::string& {
        return m_nSortColumn == kColQuery ? row.query : row.keyword;
    };
    // Rows keep their texts from batch to batch; only new rows are folded.
    const std::vector<CLiveRow>& rows = m_merge.Rows();
    const size_t have = std::min(m_foldedEnd.size(), static_cast<size_t>(m_nShown));
    m_foldedEnd.resize(have);
    m_foldedHead.resize(have);
    m_foldedText.resize(have > 0 ? m_foldedEnd.back() : 0);
    for (size_t i = have; i < static_cast<size_t>(m_nShown); ++i) {
        const size_t begin = m_foldedText.size();
        AppendFoldedAscii(textOf(rows[i]), m_foldedText);
        m_foldedEnd.push_back(m_foldedText.size());
        m_foldedHead.push_back(HeadOf(std::string_view(m_foldedText).substr(begin)));
    }
    m_foldedGone.clear();
    m_foldedGoneHead.clear();
    for (const CLiveRow& g : m_gone) {
        std::string folded;
        AppendFoldedAscii(textOf(g), folded);
        m_foldedGoneHead.push_back(HeadOf(folded));
        m_foldedGone.push_back(std::move(folded));
    }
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
        m_rowOf.resize(m_order.size());
        for (size_t r = 0; r < m_order.size(); ++r)
            m_rowOf[static_cast<size_t>(m_order[r])] = static_cast<int>(r);
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype k = 0; k < before.size(); ++k)
            after.push_back(index(m_rowOf[static_cast<size_t>(items[static_cast<size_t>(k)])],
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
    // A kept merge has no figures of its own: the ones held were the other list's.
    m_insight.clear();
    m_months.clear();
    m_gone.clear();
    if (m_bShowGone)
        for (const std::string& g : m_merge.Gone())
            m_gone.push_back(CLiveRow{g, 0, 0, std::string(), false});
    m_nFoldedColumn = -1; // the texts were the other list's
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
            UpdateFolded();
            // The new rows are at the end; the rows before them are in order.
            size_t from = m_order.size() - static_cast<size_t>(after - before);
            if (moves && !changed.empty()) {
                // Rows whose sources or position changed leave their places and go in again
                // with the new ones.
                std::vector<char> moved(m_order.size(), 0);
                for (const int item : changed)
                    moved[static_cast<size_t>(item)] = 1;
                size_t kept = 0;
                for (size_t r = 0; r < from; ++r)
                    if (!moved[static_cast<size_t>(m_order[r])])
                        m_order[kept++] = m_order[r];
                const auto tail =
                    std::copy(m_order.begin() + static_cast<std::ptrdiff_t>(from), m_order.end(),
                              m_order.begin() + static_cast<std::ptrdiff_t>(kept));
                m_order.erase(tail, m_order.end());
                for (size_t item = 0; item < moved.size(); ++item)
                    if (moved[item])
                        m_order.push_back(static_cast<int>(item));
                from = kept;
            }
            MergeTail(from);
        });
        return;
    }
    if (!changed.empty()) {
        int lo = 0, hi = 0;
        if (m_nSortColumn < 0) {
            // Unsorted, the merged rows are in arrival order: an item is its row.
            const auto [a, b] = std::minmax_element(changed.begin(), changed.end());
            lo = *a;
            hi = *b;
        } else {
            // Sorted by a column these changes leave alone: the rows stay, and are found.
            std::vector<char> touched(m_order.size(), 0);
            for (const int item : changed)
                touched[static_cast<size_t>(item)] = 1;
            lo = static_cast<int>(m_order.size());
            for (size_t r = 0; r < m_order.size(); ++r)
                if (touched[static_cast<size_t>(m_order[r])]) {
                    lo = std::min(lo, static_cast<int>(r));
                    hi = static_cast<int>(r);
                }
        }
        emit dataChanged(index(lo, 0), index(hi, kLiveColumns - 1));
    }
}

void CLiveModel::MergeTail(size_t from) {
    const auto less = [this](int a, int b) { return Less(a, b); };
    const auto first = m_order.begin();
    const auto mid = first + static_cast<std::ptrdiff_t>(from);
    std::sort(mid, m_order.end(), less);
    m_scratch.assign(mid, m_order.end());
    // From the batch's last row back: each one's place among the rows before it is searched
    // back from the place of the one after it, in doubling steps (rows arrive spread over the
    // list, so the place is near), and the rows after it move up once.
    auto keptEnd = mid;
    auto dest = m_order.end();
    for (auto b = m_scratch.rbegin(); b != m_scratch.rend(); ++b) {
        auto hi = keptEnd, lo = first;
        for (std::ptrdiff_t step = 1; hi != first; step *= 2) {
            const auto probe = hi - std::min(step, hi - first);
            if (less(*probe, *b)) {
                lo = probe + 1;
                break;
            }
            hi = probe;
        }
        const auto at = std::lower_bound(lo, hi, *b, less);
        dest = std::move_backward(at, keptEnd, dest);
        *--dest = *b;
        keptEnd = at;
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
    // A flat table: a valid parent is a cell, and cells have no children.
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

void CLiveFilterProxy::setSourceModel(QAbstractItemModel* model) {
    Q_ASSERT(!model || qobject_cast<CLiveModel*>(model));
    beginResetModel();
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
    QAbstractProxyModel::setSourceModel(model);
    if (model) {
        // The model inserts rows at the end, reorders them and resets; it never removes or
        // moves rows, nor changes its columns.
        m_connections = {
            connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                    &CLiveFilterProxy::OnAboutToReset),
            connect(model, &QAbstractItemModel::modelReset, this, &CLiveFilterProxy::OnReset),
            connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
                    &CLiveFilterProxy::OnRowsAboutToBeInserted),
            connect(model, &QAbstractItemModel::rowsInserted, this,
                    &CLiveFilterProxy::OnRowsInserted),
            connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this,
                    &CLiveFilterProxy::OnLayoutAboutToBeChanged),
            connect(model, &QAbstractItemModel::layoutChanged, this,
                    &CLiveFilterProxy::OnLayoutChanged),
            connect(model, &QAbstractItemModel::dataChanged, this,
                    &CLiveFilterProxy::OnDataChanged),
            connect(model, &QAbstractItemModel::headerDataChanged, this,
                    &CLiveFilterProxy::OnHeaderDataChanged),
        };
    }
    m_verdict.clear();
    Rebuild();
    endResetModel();
}

const CLiveModel* CLiveFilterProxy::Live() const {
    return static_cast<const CLiveModel*>(sourceModel());
}

void CLiveFilterProxy::SetFilterText(const std::string& text) {
    // Rows come and go, and the rows that stay keep their selection (as a change of the
    // layout, as QSortFilterProxyModel::invalidate has it).
    emit layoutAboutToBeChanged();
    HoldIndexes();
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
    m_verdict.clear();
    Rebuild();
    ReleaseIndexes();
    emit layoutChanged();
}

bool CLiveFilterProxy::Accepts(const CLiveModel& live, int sourceRow) {
    const auto id = static_cast<size_t>(live.RowId(sourceRow));
    if (id < m_verdict.size() && m_verdict[id] >= 0)
        return m_verdict[id] > 0;
    // Each row is judged once per filter text: the folding is what costs.
    if (id >= m_verdict.size())
        m_verdict.resize(id + 1, -1);
    const std::string key = ToLowerLocale(live.RowAt(sourceRow).keyword);
    const auto found = [&](const std::string& w) { return key.find(w) != std::string::npos; };
    m_verdict[id] = std::all_of(m_include.begin(), m_include.end(), found) &&
                    std::none_of(m_exclude.begin(), m_exclude.end(), found);
    return m_verdict[id] > 0;
}

void CLiveFilterProxy::Rebuild() {
    m_nSourceRows = sourceModel() ? sourceModel()->rowCount() : 0;
    m_rows.clear();
    m_proxyOf.clear();
    if (!IsFiltering())
        return;
    const CLiveModel& live = *Live();
    m_proxyOf.assign(static_cast<size_t>(m_nSourceRows), -1);
    for (int r = 0; r < m_nSourceRows; ++r)
        if (Accepts(live, r)) {
            m_proxyOf[static_cast<size_t>(r)] = static_cast<int>(m_rows.size());
            m_rows.push_back(r);
        }
}

int CLiveFilterProxy::ProxyRow(int sourceRow) const {
    if (sourceRow < 0 || sourceRow >= m_nSourceRows)
        return -1;
    return IsFiltering() ? m_proxyOf[static_cast<size_t>(sourceRow)] : sourceRow;
}

void CLiveFilterProxy::HoldIndexes() {
    m_held = persistentIndexList();
    m_heldSource.clear();
    m_heldSource.reserve(m_held.size());
    for (const QModelIndex& i : m_held)
        m_heldSource.push_back(QPersistentModelIndex(mapToSource(i)));
}

void CLiveFilterProxy::ReleaseIndexes() {
    QModelIndexList after;
    after.reserve(m_held.size());
    for (const QPersistentModelIndex& s : m_heldSource)
        after.push_back(mapFromSource(s)); // none for a row the filter now hides
    changePersistentIndexList(m_held, after);
    m_held.clear();
    m_heldSource.clear();
}

void CLiveFilterProxy::OnAboutToReset() {
    beginResetModel();
}

void CLiveFilterProxy::OnReset() {
    m_verdict.clear(); // the rows are numbered afresh
    Rebuild();
    endResetModel();
}

void CLiveFilterProxy::OnRowsAboutToBeInserted(const QModelIndex& parent, int first, int last) {
    if (!parent.isValid() && !IsFiltering())
        beginInsertRows(QModelIndex(), first, last);
}

void CLiveFilterProxy::OnRowsInserted(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    const int n = last - first + 1;
    if (!IsFiltering()) {
        m_nSourceRows += n;
        endInsertRows();
        return;
    }
    // The rows after the new ones move down; then the new rows the filter takes are told.
    for (int& r : m_rows)
        if (r >= first)
            r += n;
    m_proxyOf.insert(m_proxyOf.begin() + first, static_cast<size_t>(n), -1);
    m_nSourceRows += n;
    std::vector<int> shown;
    for (int r = first; r <= last; ++r)
        if (Accepts(*Live(), r))
            shown.push_back(r);
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), first) - m_rows.begin();
    if (shown.empty()) {
        for (size_t p = static_cast<size_t>(at); p < m_rows.size(); ++p)
            m_proxyOf[static_cast<size_t>(m_rows[p])] = static_cast<int>(p);
        return;
    }
    beginInsertRows(QModelIndex(), static_cast<int>(at),
                    static_cast<int>(at) + static_cast<int>(shown.size()) - 1);
    m_rows.insert(m_rows.begin() + at, shown.begin(), shown.end());
    for (size_t p = static_cast<size_t>(at); p < m_rows.size(); ++p)
        m_proxyOf[static_cast<size_t>(m_rows[p])] = static_cast<int>(p);
    endInsertRows();
}

void CLiveFilterProxy::OnLayoutAboutToBeChanged(const QList<QPersistentModelIndex>&,
                                                QAbstractItemModel::LayoutChangeHint hint) {
    emit layoutAboutToBeChanged({}, hint);
    HoldIndexes();
}

void CLiveFilterProxy::OnLayoutChanged(const QList<QPersistentModelIndex>&,
                                       QAbstractItemModel::LayoutChangeHint hint) {
    // Without a filter the rows are the model's; with one, the kept verdicts make the new row
    // list in one pass.
    Rebuild();
    ReleaseIndexes();
    emit layoutChanged({}, hint);
}

void CLiveFilterProxy::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles) {
    if (topLeft.parent().isValid())
        return;
    int lo = topLeft.row(), hi = bottomRight.row();
    if (IsFiltering()) {
        lo = static_cast<int>(std::lower_bound(m_rows.begin(), m_rows.end(), lo) - m_rows.begin());
        hi = static_cast<int>(std::upper_bound(m_rows.begin(), m_rows.end(), hi) - m_rows.begin()) -
             1;
        if (lo > hi)
            return;
    }
    emit dataChanged(index(lo, topLeft.column()), index(hi, bottomRight.column()), roles);
}

void CLiveFilterProxy::OnHeaderDataChanged(Qt::Orientation orientation, int first, int last) {
    if (orientation == Qt::Horizontal)
        emit headerDataChanged(orientation, first, last);
    else if (rowCount() > 0)
        emit headerDataChanged(orientation, 0, rowCount() - 1);
}

QModelIndex CLiveFilterProxy::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex CLiveFilterProxy::parent(const QModelIndex&) const {
    return {};
}

QModelIndex CLiveFilterProxy::sibling(int row, int column, const QModelIndex&) const {
    return index(row, column);
}

int CLiveFilterProxy::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return IsFiltering() ? static_cast<int>(m_rows.size()) : m_nSourceRows;
}

int CLiveFilterProxy::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool CLiveFilterProxy::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QVariant CLiveFilterProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!sourceModel())
        return {};
    if (orientation == Qt::Horizontal) // the headings, with rows or without
        return sourceModel()->headerData(section, orientation, role);
    const QModelIndex source = mapToSource(index(section, 0));
    return source.isValid() ? sourceModel()->headerData(source.row(), orientation, role)
                            : QVariant();
}

QModelIndex CLiveFilterProxy::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.row() >= rowCount())
        return {};
    const int row =
        IsFiltering() ? m_rows[static_cast<size_t>(proxyIndex.row())] : proxyIndex.row();
    return sourceModel()->index(row, proxyIndex.column());
}

QModelIndex CLiveFilterProxy::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return {};
    const int row = ProxyRow(sourceIndex.row());
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

void CLiveFilterProxy::sort(int column, Qt::SortOrder order) {
    if (auto* model = qobject_cast<CLiveModel*>(sourceModel()))
        model->sort(column, order);
}
