/*
 * Shows words and their counts in a striped table and remembers which row was selected last. Rows
 * enter through the list's SetRows into the model's vectors; the view then asks the model for text
 * cell by cell and the delegate paints it. Selection changes come back through OnSelectionChanged
 * into m_nSelectedRow, which SelectedWord reads instead of the view's live selection. Mouse events
 * go to the base class first and are then turned into a message or a menu for the owner page's
 * sheet; without a page or sheet neither happens.
 */
#include "keywords/big_list.h"

#include "keywords/keyword_actions.h"
#include "net/messages.h"
#include "platform/property_page.h"
#include "platform/property_sheet.h"
#include "platform/text_conv.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

// ---- model -------------------------------------------------------------------------------

int CBigListModel::rowCount(const QModelIndex& parent) const {
    // A tree view also asks for the children of a row, so a valid parent must answer 0 to keep the
    // table flat. The words alone set the number of rows, whatever the length of the counts.
    return parent.isValid() ? 0 : static_cast<int>(m_words.size());
}

int CBigListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_titles.size());
}

std::string CBigListModel::CellText(int row, int column) const {
    if (row < 0 || static_cast<size_t>(row) >= m_words.size())
        return {};
    switch (column) {
    case 0:
        // The number comes from the position and is not stored: row 0 shows "1".
        return std::to_string(row + 1);
    case 1:
        return m_words[static_cast<size_t>(row)];
    case 2:
        // The counts may be shorter than the words: with 3 words and 2 counts, row 2 shows an
        // empty cell.
        return static_cast<size_t>(row) < m_counts.size() ? m_counts[static_cast<size_t>(row)]
                                                          : std::string();
    default:
        return {};
    }
}

QVariant CBigListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // The tooltip gives the whole text, which the delegate may have cut short with an ellipsis in
    // a narrow column.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return FromLocal(CellText(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant CBigListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        static_cast<size_t>(section) >= m_titles.size())
        return {};
    if (role == Qt::DisplayRole)
        return FromLocal(m_titles[static_cast<size_t>(section)]);
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void CBigListModel::SetColumns(std::vector<std::string> titles) {
    beginResetModel();
    m_titles = std::move(titles);
    endResetModel();
}

void CBigListModel::SetRows(std::vector<std::string> words, std::vector<std::string> counts) {
    // Both vectors must change inside one reset, so that the view never reads new words beside old
    // counts. The reset also drops the view's selection and current row.
    beginResetModel();
    m_words = std::move(words);
    m_counts = std::move(counts);
    endResetModel();
}

// ---- delegate ----------------------------------------------------------------------------

void CBigListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const bool bSelected = option.state & QStyle::State_Selected;
    // The list shows its selection always, focused or not.
    const bool bHighlighted = bSelected;
    const QPalette& pal = option.palette;

    painter->save();
    const QRect rect = option.rect;
    QColor text = Qt::black;
    if (bHighlighted) {
        // The Active colour group is named outright, so the highlight does not fade when the
        // window loses the focus.
        painter->fillRect(rect, pal.color(QPalette::Active, QPalette::Highlight));
        text = pal.color(QPalette::Active, QPalette::HighlightedText);
    } else {
        painter->fillRect(rect, index.row() % 2 == 0 ? kBigListEvenRow : kBigListOddRow);
    }

    const QFontMetrics fm(option.font);
    // The side margin is two spaces wide. With a 4 pixel space, offset is 8: in a 60 pixel cell,
    // column 0 keeps 60 - 4 - 8 = 48 pixels for text and the other columns 60 - 8 - 8 = 44.
    const int offset = 2 * fm.horizontalAdvance(QLatin1Char(' '));
    const QString s = index.data(Qt::DisplayRole).toString();
    if (!s.isEmpty()) {
        QRect r = rect;
        if (index.column() == 0)
            r.adjust(offset / 2, 0, -offset, 0);
        else
            r.adjust(offset, 0, -offset, 0);
        painter->setClipRect(rect);
        painter->setFont(option.font);
        painter->setPen(text);
        // A column narrower than its margins would give a negative width, so it is held at 0.
        const QString shown = fm.elidedText(s, Qt::ElideRight, std::max(0, r.width()));
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

    // One focus frame around the whole row, drawn with its first cell.
    if ((option.state & QStyle::State_HasFocus) && view && view->hasFocus() &&
        index.column() == 0) {
        QRect row = rect;
        if (view->model())
            for (int c = 1; c < view->model()->columnCount(); ++c)
                row = row.united(view->visualRect(index.siblingAtColumn(c)));
        painter->setClipRect(row);
        QStyleOptionFocusRect fo;
        fo.rect = row;
        fo.state = option.state | QStyle::State_KeyboardFocusChange;
        fo.backgroundColor = bHighlighted ? pal.color(QPalette::Highlight) : kBigListOddRow;
        view->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fo, painter, view);
    }
    painter->restore();
}

QSize CBigListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The height depends on the font alone, one pixel above and below the text: a 16 pixel font
    // height gives 18. Uniform row heights rely on this, since the view then takes one row's
    // height for them all.
    s.setHeight(QFontMetrics(option.font).height() + 2);
    return s;
}

// ---- list --------------------------------------------------------------------------------

CBigList::CBigList(QWidget* parent) : QTreeView(parent), m_delegate(this) {
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(14);
    m_font.setWeight(QFont::Bold);
    m_font.setItalic(false);
    m_font.setUnderline(false);
    m_font.setStyleHint(QFont::SansSerif);

    setModel(&m_model);
    setItemDelegate(&m_delegate);
    // These settings make the tree look and act like a flat list: no branch marks, no expanding
    // and no indent before column 0.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setTextElideMode(Qt::ElideRight);
    header()->setSectionsClickable(false);
    header()->setSortIndicatorShown(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    // This must follow setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { OnSelectionChanged(); });
}

CBigList::~CBigList() {
    // The model and delegate are members: detach them before the view goes.
    if (m_pMenu)
        m_pMenu->close();
    setItemDelegate(nullptr);
    setModel(nullptr);
}

void CBigList::SetColumns(const std::vector<std::string>& titles) {
    m_model.SetColumns(titles);
}

void CBigList::SetRows(std::vector<std::string> words, std::vector<std::string> counts) {
    // A model reset clears the selection without emitting selectionChanged, so OnSelectionChanged
    // does not run and the old row number has to be dropped by hand. Otherwise it would point at
    // an unrelated word among the new rows.
    m_nSelectedRow = -1;
    m_model.SetRows(std::move(words), std::move(counts));
}

void CBigList::DeleteAllItems() {
    // m_nSelectedRow keeps its number here, but with no rows HasSelectedRow is false; the list's
    // SetRows clears it before new rows arrive.
    m_model.SetRows({}, {});
}

int CBigList::GetItemCount() const {
    return m_model.rowCount();
}

bool CBigList::HasSelectedRow() const {
    return m_nSelectedRow >= 0 && m_nSelectedRow < GetItemCount();
}

std::string CBigList::SelectedWord() const {
    if (!HasSelectedRow())
        return {};
    return m_model.CellText(m_nSelectedRow, 1);
}

void CBigList::SelectRow(int row) {
    // The index is invalid for a row outside the table, and also while no columns are set, so such
    // calls leave the selection alone.
    const QModelIndex index = m_model.index(row, 0);
    if (!index.isValid())
        return;
    // m_nSelectedRow is not written here: the change of selection reaches it through
    // OnSelectionChanged.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
}

void CBigList::OnSelectionChanged() {
    // The last row shown selected stays the selected row when the selection goes away.
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (!rows.isEmpty())
        m_nSelectedRow = rows.front().row();
}

void CBigList::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    if (event->button() != Qt::RightButton)
        return;
    // Below the last row the index is invalid: the remembered row stays as it was and the menu
    // still opens.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        SelectRow(index.row());
    OpenOptionsMenu(event->globalPosition().toPoint());
}

void CBigList::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The message carries neither row nor word, so its handler has to find the word by itself.
    if (m_pPage && m_pPage->GetSheet())
        m_pPage->GetSheet()->PostMessage(CPageMessage{WM_SHEET_LOOKUP_SELECTED, 0, 0, {}});
}

void CBigList::OpenOptionsMenu(const QPoint& globalPos) {
    // The sheet is looked up at each click, and the menu's commands keep the plain pointer, so the
    // menu must not outlive the sheet.
    CPropertySheet* sheet = m_pPage ? m_pPage->GetSheet() : nullptr;
    if (!sheet)
        return;
    // Owned by the main window: its commands go to the sheet, which hands them to the tab in
    // front. Nothing is greyed here.
    m_pMenu = PopupOptionsMenu(sheet, globalPos, false,
                               [sheet](int nCommand) { sheet->OnCommand(nCommand); });
}
