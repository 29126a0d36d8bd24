/*
 * Shows the merged suggestions as a Qt table and filters and sorts them. Answers go into m_merge
 * first, and m_nShown holds how many of its rows the views have been told about, so the row count
 * changes only inside Qt's begin/end calls. Rows for keywords that have gone are kept in m_gone
 * and numbered after the merged ones. The proxy reads rows straight from the model through RowAt,
 * so its source model must be a CLiveModel.
 */
#include "live/live_model.h"

#include "common/text.h"
#include "live/live_csv.h"
#include "live/live_expansion.h"
#include "platform/text_conv.h"

#include <QColor>

void CLiveModel::Reset(const std::vector<std::string>* previous) {
    beginResetModel();
    // Clear also forgets the previous keywords, so they are set after it.
    m_merge.Clear();
    m_gone.clear();
    m_nShown = 0;
    if (previous)
        m_merge.SetPrevious(*previous);
    endResetModel();
}

void CLiveModel::AddAnswers(const std::vector<CAnswer>& answers) {
    const int before = m_nShown;
    // This pair means that no shown row has changed; real rows narrow it through min and max.
    int changedFirst = INT32_MAX, changedLast = -1;
    // Merge first, then tell the views once.
    for (const CAnswer& answer : answers) {
        for (size_t i = 0; i < answer.suggestions.size(); ++i) {
            bool bAdded = false;
            // Positions count from 1, since 0 stands for no position in a row.
            const size_t row = m_merge.Add(answer.suggestions[i], answer.source,
                                           static_cast<int>(i + 1), answer.query, bAdded);
            // Rows at or past the old count are unknown to the views as yet, and the insertion
            // below announces them with their final values.
            if (row == SIZE_MAX || bAdded || static_cast<int>(row) >= before)
                continue;
            changedFirst = std::min(changedFirst, static_cast<int>(row));
            changedLast = std::max(changedLast, static_cast<int>(row));
        }
    }
    const int after = static_cast<int>(m_merge.Rows().size());
    // Gone rows sit after the merged ones; the new rows go in before them.
    if (after > before) {
        const int goneShown = m_bShowGone ? static_cast<int>(m_gone.size()) : 0;
        // A new keyword may be one that was listed as gone, so rows can vanish from the tail while
        // others are inserted above it. A full reset covers both, and makes the dataChanged below
        // needless. Without new rows the gone list cannot change, as only a new row adds a key.
        if (goneShown > 0) {
            beginResetModel();
            m_nShown = after;
            m_gone.clear();
            for (const std::string& g : m_merge.Gone())
                m_gone.push_back(CLiveRow{g, 0, 0, std::string(), false});
            endResetModel();
            return;
        }
        // The merge holds the rows already; the views learn of them here.
        beginInsertRows(QModelIndex(), before, after - 1);
        m_nShown = after;
        endInsertRows();
    }
    // One range covers all the changes: updates to rows 7 and 31 refresh 7 to 31, untouched rows
    // included.
    if (changedLast >= 0)
        emit dataChanged(index(changedFirst, 0), index(changedLast, kLiveColumns - 1));
}

void CLiveModel::SetShowGone(bool bShow) {
    beginResetModel();
    m_bShowGone = bShow;
    m_gone.clear();
    // The list is a snapshot of Gone(); AddAnswers rebuilds it when new rows arrive while it is
    // shown.
    if (bShow)
        for (const std::string& g : m_merge.Gone())
            m_gone.push_back(CLiveRow{g, 0, 0, std::string(), false});
    endResetModel();
}

const CLiveRow& CLiveModel::RowAt(int i) const {
    const int n = m_nShown;
    // There is no range check, so i must be below rowCount(). The reference may dangle once rows
    // are added or the model is reset, so don't keep it.
    return i < n ? m_merge.Rows()[static_cast<size_t>(i)] : m_gone[static_cast<size_t>(i - n)];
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
    // Gone rows hold position 0, which would sort ahead of the best position 1; INT32_MAX puts
    // them last in ascending order. Other columns sort by their shown text under this role.
    if (role == Qt::UserRole) // sort key
        return index.column() == kColPosition ? QVariant(gone ? INT32_MAX : row.bestPosition)
                                              : data(index, Qt::DisplayRole);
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
        return QStringLiteral("New");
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
        // "shoes -red" asks for "shoes" and bars "red". A lone "-" is skipped: it would leave an
        // empty word to bar, which is found in every keyword and would hide all rows.
        if (w.size() > 1 && w[0] == '-')
            m_exclude.push_back(w.substr(1));
        else if (!w.empty() && w != "-")
            m_include.push_back(std::move(w));
        pos = end + 1;
    }
    // Must come after both lists are filled, as it makes the proxy run filterAcceptsRow again.
    invalidateFilter();
}

bool CLiveFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (m_include.empty() && m_exclude.empty())
        return true;
    const auto* model = static_cast<const CLiveModel*>(sourceModel());
    const std::string key = ToLowerLocale(model->RowAt(sourceRow).keyword);
    // Each wanted word must occur and no barred one may. Words match anywhere in the keyword, so
    // "-red" also hides "redwood".
    for (const std::string& w : m_include)
        if (key.find(w) == std::string::npos)
            return false;
    for (const std::string& w : m_exclude)
        if (key.find(w) != std::string::npos)
            return false;
    return true;
}

namespace {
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

bool CLiveFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // Straight from the rows: a sorted list of 100 000 keywords compares often.
    const auto* model = static_cast<const CLiveModel*>(sourceModel());
    const CLiveRow& a = model->RowAt(left.row());
    const CLiveRow& b = model->RowAt(right.row());
    const bool goneA = model->IsGoneRow(left.row()), goneB = model->IsGoneRow(right.row());
    switch (left.column()) {
    case kColPosition:
        // Same substitute as the sort key in data(), so gone rows follow every real position.
        return (goneA ? INT32_MAX : a.bestPosition) < (goneB ? INT32_MAX : b.bestPosition);
    case kColNew: {
        // Ascending order is ordinary rows, then new, then gone.
        const int x = goneA ? 2 : a.isNew ? 1 : 0, y = goneB ? 2 : b.isNew ? 1 : 0;
        return x < y;
    }
    case kColQuery:
        return CompareKeywords(a.query, b.query) < 0;
    case kColSources:
        // Compares the joined names as shown, not the bit masks; both texts are built anew for
        // each comparison.
        return CompareKeywords(LiveSourcesText(a.sources, model->SourceNames()),
                               LiveSourcesText(b.sources, model->SourceNames())) < 0;
    default:
        return CompareKeywords(a.keyword, b.keyword) < 0;
    }
}
