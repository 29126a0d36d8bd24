#include "live/live_model.h"

#include "common/text.h"
#include "live/live_csv.h"
#include "live/live_expansion.h"
#include "platform/text_conv.h"

#include <QColor>

void CLiveModel::Reset(const std::vector<std::string>* previous) {
    beginResetModel();
    m_merge.Clear();
    m_gone.clear();
    m_nShown = 0;
    if (previous)
        m_merge.SetPrevious(*previous);
    endResetModel();
}

void CLiveModel::AddAnswer(unsigned source, const std::vector<std::string>& suggestions,
                           const std::string& query) {
    const int before = m_nShown;
    int changedFirst = INT32_MAX, changedLast = -1;
    // Merge first, then tell the views once: one insert for the whole answer.
    for (size_t i = 0; i < suggestions.size(); ++i) {
        bool bAdded = false;
        const size_t row =
            m_merge.Add(suggestions[i], source, static_cast<int>(i + 1), query, bAdded);
        if (row == SIZE_MAX || bAdded)
            continue;
        changedFirst = std::min(changedFirst, static_cast<int>(row));
        changedLast = std::max(changedLast, static_cast<int>(row));
    }
    const int after = static_cast<int>(m_merge.Rows().size());
    // Gone rows sit after the merged ones; the new rows go in before them.
    if (after > before) {
        const int goneShown = m_bShowGone ? static_cast<int>(m_gone.size()) : 0;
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
    if (changedLast >= 0)
        emit dataChanged(index(changedFirst, 0), index(changedLast, kLiveColumns - 1));
}

void CLiveModel::SetShowGone(bool bShow) {
    beginResetModel();
    m_bShowGone = bShow;
    m_gone.clear();
    if (bShow)
        for (const std::string& g : m_merge.Gone())
            m_gone.push_back(CLiveRow{g, 0, 0, std::string(), false});
    endResetModel();
}

const CLiveRow& CLiveModel::RowAt(int i) const {
    const int n = m_nShown;
    return i < n ? m_merge.Rows()[static_cast<size_t>(i)] : m_gone[static_cast<size_t>(i - n)];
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

bool CLiveFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant l = left.data(Qt::UserRole), r = right.data(Qt::UserRole);
    if (left.column() == kColPosition)
        return l.toInt() < r.toInt();
    // Keywords differ mostly in case from one service to the next: case decides last.
    const QString a = l.toString(), b = r.toString();
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : QString::localeAwareCompare(a, b) < 0;
}
