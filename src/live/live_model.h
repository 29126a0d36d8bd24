#pragma once
// The Live tab's result list: a table model over the merged rows (and, when asked, the
// keywords gone since the previous run), and the proxy that filters and sorts it.
// UI thread only. Rows are appended in batches (one insert per answer), never reset per row.
#include "live/live_merge.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <string>
#include <vector>

enum ELiveColumn { kColKeyword, kColSources, kColPosition, kColQuery, kColNew, kLiveColumns };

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
    struct CAnswer {
        unsigned source = 0;
        std::vector<std::string> suggestions; // positions count from 1
        std::string query;
    };
    // Answers merged in, then one insert for all their new rows.
    void AddAnswers(const std::vector<CAnswer>& answers);
    void AddAnswer(unsigned source, const std::vector<std::string>& suggestions,
                   const std::string& query) {
        AddAnswers({CAnswer{source, suggestions, query}});
    }
    void SetShowGone(bool bShow);
    bool ShowsGone() const { return m_bShowGone; }
    size_t GoneCount() const { return m_gone.size(); }

    // Row i of the model: a merged row or (past them) a gone keyword.
    const CLiveRow& RowAt(int i) const;
    bool IsGoneRow(int i) const { return i >= m_nShown; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    CLiveMerge m_merge;
    std::vector<CLiveRow> m_gone;
    bool m_bShowGone = false;
    int m_nShown = 0; // merged rows the views know of
    std::vector<std::string> m_sourceNames;
};

// Words to include; words with a leading "-" exclude (each ignoring case).
class CLiveFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetFilterText(const std::string& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    std::vector<std::string> m_include, m_exclude;
};
