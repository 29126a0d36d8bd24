#pragma once
// CBigList: the result list of a keyword tab. UI thread only.
//
// Three columns ("SlNo.", "Words", "Count") served from the list's own copies of the rows,
// painted in light cyan and white stripes with a full-row highlight. The row selected last
// stays the selected row until the page loads new rows. A double click asks the main window
// to look up the selected entry; a right click selects the row under the pointer and opens the
// OPTIONS menu owned by the main window.
#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <string>
#include <vector>

class CPropertyPage;

class CBigListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetColumns(std::vector<std::string> titles);
    void SetRows(std::vector<std::string> words, std::vector<std::string> counts);
    // The text shown at a row and column; empty outside the rows.
    std::string CellText(int row, int column) const;

    const std::vector<std::string>& Words() const { return m_words; }
    const std::vector<std::string>& Counts() const { return m_counts; }

private:
    std::vector<std::string> m_titles;
    std::vector<std::string> m_words;
    std::vector<std::string> m_counts;
};

class CBigListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

inline const QColor kBigListEvenRow(240, 255, 255);
inline const QColor kBigListOddRow(255, 255, 255);

class CBigList : public QTreeView {
    Q_OBJECT
public:
    explicit CBigList(QWidget* parent = nullptr);
    ~CBigList() override;

    // The page whose main window receives the double click and the right-click menu.
    void SetOwnerPage(CPropertyPage* page) { m_pPage = page; }

    void SetColumns(const std::vector<std::string>& titles);
    // Copies the rows; the selected row is forgotten.
    void SetRows(std::vector<std::string> words, std::vector<std::string> counts);
    void DeleteAllItems();
    int GetItemCount() const;

    const std::vector<std::string>& Words() const { return m_model.Words(); }
    const std::vector<std::string>& Counts() const { return m_model.Counts(); }

    int SelectedRow() const { return m_nSelectedRow; }
    // A selected row counts only while it lies within the rows.
    bool HasSelectedRow() const;
    std::string SelectedWord() const;
    // As a click on the row would.
    void SelectRow(int row);

    const QFont& ListFont() const { return m_font; }
    CBigListModel& Model() { return m_model; }

    // The right-click menu while it is open (nullptr otherwise).
    QMenu* OpenMenu() const { return m_pMenu.data(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OnSelectionChanged();
    void OpenOptionsMenu(const QPoint& globalPos);

    CBigListModel m_model;
    CBigListDelegate m_delegate;
    QFont m_font;
    int m_nSelectedRow = -1;
    CPropertyPage* m_pPage = nullptr;
    QPointer<QMenu> m_pMenu;
};
