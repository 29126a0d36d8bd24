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

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QPersistentModelIndex>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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
    // Shows a list kept from before (Back), in the list's current order, without figures (a
    // finished run's list comes back through LoadResult with its own).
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
    // Row i's number among the rows as they arrived: it stays with the row through sorting and
    // new rows, and only a reset of the model numbers the rows afresh.
    int RowId(int i) const { return m_order[static_cast<size_t>(i)]; }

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
    // row rather than at every comparison; its first eight bytes as a number decide most
    // comparisons without reading the text.
    std::string_view Folded(int item) const;
    uint64_t FoldedHead(int item) const {
        return item < m_nShown ? m_foldedHead[static_cast<size_t>(item)]
                               : m_foldedGoneHead[static_cast<size_t>(item - m_nShown)];
    }
    int CompareFolded(int x, int y) const;
    void UpdateFolded();
    void RebuildOrder();
    // Puts the sorted items of m_order from `from` on into the sorted ones before it.
    void MergeTail(size_t from);
    void Reorder(const std::function<void()>& change);

    CLiveMerge m_merge;
    std::vector<CLiveRow> m_gone;
    bool m_bShowGone = false;
    int m_nShown = 0;         // merged rows the views know of
    std::vector<int> m_order; // the list's rows, as items
    int m_nSortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // Merged rows' folded texts end to end (row i ends at m_foldedEnd[i]); gone keywords apart,
    // as they come and go with the check box.
    std::string m_foldedText;
    std::vector<size_t> m_foldedEnd;
    std::vector<uint64_t> m_foldedHead;
    std::vector<std::string> m_foldedGone;
    std::vector<uint64_t> m_foldedGoneHead;
    int m_nFoldedColumn = -1;
    std::vector<int> m_scratch, m_rowOf; // kept between batches: no fresh pages each time
    std::vector<std::string> m_sourceNames;
    std::vector<CLiveInsight> m_insight;                       // per merged row
    std::vector<std::vector<std::optional<int64_t>>> m_months; // per merged row
};

// Words to include; words with a leading "-" exclude (each ignoring case).
// The rows keep the model's order; a sort asked of the proxy (the list's header) sorts the
// model. A proxy of its own rather than a QSortFilterProxyModel: that one maps every row afresh
// after each of the model's layout changes (a sorted list has one per batch), where this one
// passes rows straight through while no filter is set and otherwise rebuilds its row list from
// a verdict kept per row.
class CLiveFilterProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    using QAbstractProxyModel::QAbstractProxyModel;
    // The source must be a CLiveModel.
    void setSourceModel(QAbstractItemModel* model) override;
    void SetFilterText(const std::string& text);
    bool IsFiltering() const { return !m_include.empty() || !m_exclude.empty(); }
    // Callers set it as for a QSortFilterProxyModel. Here rows are always filtered as they
    // arrive, and a row's filter verdict rests on its keyword, which never changes, so there
    // is nothing to filter again when data changes and nothing to sort: both settings behave
    // alike.
    void setDynamicSortFilter(bool) {}
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private:
    const CLiveModel* Live() const;
    bool Accepts(const CLiveModel& live, int sourceRow);
    // The rows shown, from the source's order and the kept verdicts.
    void Rebuild();
    int ProxyRow(int sourceRow) const;
    // Before and after a change of the rows: the held indexes follow their source rows.
    void HoldIndexes();
    void ReleaseIndexes();

    void OnAboutToReset();
    void OnReset();
    void OnRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void OnRowsInserted(const QModelIndex& parent, int first, int last);
    void OnLayoutAboutToBeChanged(const QList<QPersistentModelIndex>& parents,
                                  QAbstractItemModel::LayoutChangeHint hint);
    void OnLayoutChanged(const QList<QPersistentModelIndex>& parents,
                         QAbstractItemModel::LayoutChangeHint hint);
    void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                       const QList<int>& roles);
    void OnHeaderDataChanged(Qt::Orientation orientation, int first, int last);

    std::vector<std::string> m_include, m_exclude;
    // While filtering: the source rows shown, in order, and each source row's place among them
    // (-1: hidden).
    std::vector<int> m_rows, m_proxyOf;
    std::vector<signed char> m_verdict; // by CLiveModel::RowId: -1 not asked yet, 0 out, 1 in
    int m_nSourceRows = 0;
    // Across a layout change or a filter change: the held indexes and where they point.
    QModelIndexList m_held;
    QList<QPersistentModelIndex> m_heldSource;
    std::vector<QMetaObject::Connection> m_connections;
};
