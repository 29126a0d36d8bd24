#pragma once
// The Live tab's result list: a table model over the merged rows (and, when asked, the
// keywords gone since the previous run), and the proxy that filters it. UI thread only.
//
// The model keeps the list's order itself: a batch of answers is one insert at the end and,
// when the list is sorted, one layout change that merges the batch's rows (and rows whose
// sources or position changed) into place, so the list is in order after every batch at the
// cost of one pass over it. The proxy hands sorting on to the model.
#include "live/live_merge.h"
#include "live/live_session.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <functional>
#include <string>
#include <vector>

enum ELiveColumn {
    kColKeyword,
    kColSources,
    kColPosition,
    kColQuery,
    kColNew,
    // What a finished run knows of each keyword.
    kColGroup,
    kColScore,
    kColViews,
    kColTrend, // the last twelve months' views, drawn (CLiveSparkDelegate)
    kLiveColumns
};

// The role of a row's monthly views (a QList<QVariant> of qint64, null for a month without).
inline constexpr int kLiveMonthsRole = Qt::UserRole + 1;

class CLiveModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CLiveModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void SetSourceNames(std::vector<std::string> names) { m_sourceNames = std::move(names); }
    const std::vector<std::string>& SourceNames() const { return m_sourceNames; }
    CLiveMerge& Merge() { return m_merge; }
    const CLiveMerge& Merge() const { return m_merge; }

    // Starts a new list (the previous run's keywords, when there is one).
    void Reset(const std::vector<std::string>* previous);
    // Shows a list kept from before (Back), in the list's current order.
    void Restore(const CLiveMerge& merge);
    struct CAnswer {
        unsigned source = 0;
        std::vector<std::string> suggestions; // positions count from 1
        std::string query;
    };
    // Answers merged in, then one insert for all their new rows, placed in the list's order.
    void AddAnswers(const std::vector<CAnswer>& answers);
    void AddAnswer(unsigned source, const std::vector<std::string>& suggestions,
                   const std::string& query) {
        AddAnswers({CAnswer{source, suggestions, query}});
    }
    // A finished run's list in place of the one that grew as answers came: its rows in the
    // plan's order, the comparison's marks and gone keywords, and each row's insight.
    void LoadResult(const CLiveResult& result);
    // Row i's insight (empty until a run finished).
    const CLiveInsight& InsightAt(int i) const;
    const std::vector<std::optional<int64_t>>& MonthsAt(int i) const;
    void SetShowGone(bool bShow);
    bool ShowsGone() const { return m_bShowGone; }
    size_t GoneCount() const { return m_gone.size(); }

    // Row i of the model (in the list's order): a merged row or a gone keyword.
    const CLiveRow& RowAt(int i) const { return Item(m_order[static_cast<size_t>(i)]); }
    bool IsGoneRow(int i) const { return m_order[static_cast<size_t>(i)] >= m_nShown; }

    // -1: the order the rows arrived in (gone keywords last).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int SortColumn() const { return m_nSortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // Items: merged rows by index, then gone keywords.
    const CLiveRow& Item(int item) const;
    const CLiveInsight& ItemInsight(int item) const;
    bool Less(int a, int b) const;
    // The sort column's text folded for comparing (keyword and query columns), made once per
    // row rather than at every comparison.
    const std::string& Folded(int item) const;
    void UpdateFolded();
    void RebuildOrder();
    void Reorder(const std::function<void()>& change);

    CLiveMerge m_merge;
    std::vector<CLiveRow> m_gone;
    bool m_bShowGone = false;
    int m_nShown = 0;         // merged rows the views know of
    std::vector<int> m_order; // the list's rows, as items
    int m_nSortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::vector<std::string> m_foldedRows, m_foldedGone;
    int m_nFoldedColumn = -1;
    std::vector<std::string> m_sourceNames;
    std::vector<CLiveInsight> m_insight;                       // per merged row
    std::vector<std::vector<std::optional<int64_t>>> m_months; // per merged row
};

// Words to include; words with a leading "-" exclude (each ignoring case).
// The rows keep the model's order; a sort asked of the proxy (the list's header) sorts the
// model.
class CLiveFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetFilterText(const std::string& text);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    std::vector<std::string> m_include, m_exclude;
};
