#pragma once
// CStripedList: an owner-drawn report list. UI thread only.
//
// Rows alternate two pale shades; a selected row is highlighted across all its columns, with or
// without focus. From column 1 on, a cell text the owner's mark rule picks is drawn as the rule
// shows it, its marked part in the mark colour (red on a light palette). Texts are stored as the
// owner gave them (bytes) and compared with the owner's own case rule.
//
// An owner that wants the list's mouse and heading events implements IStripedListHost and calls
// SetHost. While the host takes events, the list tells it of each left press or double-click
// (after handling it), of each right press (after handling it; a press outside every row
// deselects them all) and of each heading click. Otherwise, or with no host, a right press does
// nothing at all and nothing is told.
//
// Painting changes nothing: m_nCurItem follows the highlighted rows where they change.
#include "controls/cell_text.h"

#include <QFont>
#include <QTableView>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CStripedHeader;
class CStripedListModel;

class IStripedListHost {
public:
    virtual ~IStripedListHost() = default;
    // Asked at each event.
    virtual bool ListTakesEvents() = 0;
    // nRow: the row under the pointer, or -1.
    virtual void OnListLeftPress(int nRow, bool bDoubleClick) = 0;
    virtual void OnListRightPress(const QPoint& globalPos) = 0;
    virtual void OnListHeadingClick(int nColumn) = 0;
};

class CStripedList : public QTableView {
    Q_OBJECT
public:
    using TextEqual = bool (*)(std::string_view, std::string_view);
    // True when text is drawn as shown, with its bytes [markFrom, markTo) in the mark colour.
    using MarkRule = bool (*)(std::string_view text, std::string_view& shown, size_t& markFrom,
                              size_t& markTo);

    // Template style bits the list honours.
    static constexpr unsigned kSingleSel = 0x0004;    // one selected row at most
    static constexpr unsigned kNoSortHeader = 0x8000; // headings are not buttons
    // Extended styles (kept for the pages; rows are always selected whole).
    static constexpr unsigned kExFullRowSelect = 0x20;
    static constexpr unsigned kExSubItemImages = 0x02;
    enum ColumnFormat { kLeft = 0, kRight = 1, kCenter = 2 };

    // equal: the program's case-insensitive comparison, used for every text match.
    explicit CStripedList(TextEqual equal, unsigned style = 0, QWidget* parent = nullptr);
    ~CStripedList() override;

    void SetHost(IStripedListHost* host) { m_host = host; }
    IStripedListHost* GetHost() const { return m_host; }
    void SetMarkRule(MarkRule rule) { m_mark = rule; }

    int InsertColumn(int nCol, const std::string& heading, int nFormat = kLeft, int nWidth = 60);
    int GetColumnCount() const;
    void SetColumnWidth(int nCol, int cx);
    int GetColumnWidth(int nCol) const;
    QHeaderView* header() const { return horizontalHeader(); }
    void SetExtendedStyle(unsigned exStyle) { m_exStyle = exStyle; }
    unsigned GetExtendedStyle() const { return m_exStyle; }
    // The client area's width (inside the border), known before the list is first shown.
    int GetClientWidth() const;
    // Gives the list a font; the row height follows it.
    void SetListFont(const QFont& font, bool bRedraw = true);

    int GetItemCount() const;
    // Inserts a row whose column 0 is text; returns its index or -1.
    int InsertItem(int nItem, const std::string& text);
    bool SetItemText(int nItem, int nSubItem, const std::string& text);
    std::string GetItemText(int nItem, int nSubItem) const;
    bool DeleteItem(int nItem);
    void DeleteAllItems();
    // Replaces every row at once (each row's texts from column 0 on); nothing is selected after.
    void SetRows(std::vector<std::vector<std::string>> rows);
    // Sets column nSubItem of the rows from nFrom on, one text each, as one change: a long
    // list repaints once, not once per row.
    bool SetItemTexts(int nFrom, int nSubItem, const std::vector<std::string>& texts);

    bool IsItemSelected(int nItem) const;
    // Single-selection lists drop the other rows' selection.
    void SetItemSelected(int nItem, bool bSelected);
    std::vector<int> GetSelectedItems() const;
    bool EnsureVisible(int nItem);
    // The row at a point of the viewport, or -1.
    int HitTest(const QPoint& pos) const;

    // Empties words and appends the column-1 text of each selected row, top down.
    int GetSelectedWords(std::vector<std::string>& words) const;
    // Selects the first row (from the top) matching each word; scrolls to the first one found.
    int SelectWords(const std::vector<std::string>& words);
    // Deletes the last row whose column 1 matches word.
    void DeleteWord(const std::string& word);
    virtual void RecalcRowHeight();
    void doItemsLayout() override;
    void reset() override;

    QFont m_font;
    // The row most recently shown highlighted: the last row newly selected, the bottom one in view
    // when the list is shown, following its row as rows are inserted or removed above it. Only a
    // right press outside every row resets it.
    int m_nCurItem = -1;

protected:
    // Draws row nItem whole: bounds spans every column.
    virtual void DrawItem(QPainter* painter, int nItem, const QRect& bounds) const;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The host while it takes events, else null.
    IStripedListHost* ActiveHost() const;
    void OnHeaderClicked(int nSection);
    bool Matches(int nItem, const std::string& word) const;
    void KeepHorizontalBarOnTop();
    // Rows from nRow down may look different at the next layout of the rows.
    void NoteRowsChanged(int nRow);
    // Every row is as high as the style makes the first one, as a list with uniform rows has it.
    void FitRowHeight();
    // The viewport's strip of row nItem across the whole width.
    QRect RowStrip(int nItem) const;

    CStripedHeader* m_header;
    CStripedListModel* m_model;
    TextEqual m_equal;
    IStripedListHost* m_host = nullptr;
    MarkRule m_mark = nullptr;
    unsigned m_style;
    unsigned m_exStyle = 0;
    mutable CCellText m_cellText; // the shaped texts of the rows drawn lately
    // What the next layout of the rows has to repaint: only the rows from m_nRowsChangedFrom
    // down while rows alone were inserted, removed or changed, else everything.
    int m_nRowsChangedFrom;
    bool m_bRepaintAll = true;
    bool m_bInRowLayout = false;
    bool m_bNestedLayout = false;
};
