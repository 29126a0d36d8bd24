#include "controls/striped_list.h"

#include "controls/palette_colours.h"
#include "controls/steady_scroll_bar.h"

#include "platform/text_conv.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

constexpr int kNoRow = std::numeric_limits<int>::max();

} // namespace

// The rows as the pages gave them; the view asks for what it shows (owner data).
class CStripedListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_headings.size());
    }
    // The view lays every row out again after each insertion: keep what it asks per row cheap.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        if (parent.isValid() || row < 0 || column < 0 ||
            static_cast<size_t>(row) >= m_rows.size() ||
            static_cast<size_t>(column) >= m_headings.size())
            return {};
        return createIndex(row, column);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return FromLocal(Cell(index.row(), index.column()));
        if (role == Qt::TextAlignmentRole)
            return static_cast<int>(Alignment(index.column()) | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 ||
            section >= static_cast<int>(m_headings.size()))
            return {};
        if (role == Qt::DisplayRole)
            return m_headings[static_cast<size_t>(section)];
        if (role == Qt::TextAlignmentRole)
            return static_cast<int>(Alignment(section) | Qt::AlignVCenter);
        return {};
    }

    const std::string& Cell(int row, int col) const {
        static const std::string empty;
        if (row < 0 || col < 0 || row >= static_cast<int>(m_rows.size()))
            return empty;
        const auto& cells = m_rows[static_cast<size_t>(row)];
        return col < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(col)] : empty;
    }
    Qt::Alignment Alignment(int col) const {
        if (col < 0 || col >= static_cast<int>(m_formats.size()))
            return Qt::AlignLeft;
        switch (m_formats[static_cast<size_t>(col)]) {
        case CStripedList::kRight:
            return Qt::AlignRight;
        case CStripedList::kCenter:
            return Qt::AlignHCenter;
        default:
            return Qt::AlignLeft;
        }
    }

    int InsertColumn(int col, const QString& heading, int format) {
        col = std::clamp(col, 0, columnCount());
        beginInsertColumns({}, col, col);
        m_headings.insert(m_headings.begin() + col, heading);
        m_formats.insert(m_formats.begin() + col, format);
        for (auto& cells : m_rows)
            if (static_cast<int>(cells.size()) > col)
                cells.insert(cells.begin() + col, std::string());
        endInsertColumns();
        return col;
    }
    int InsertRow(int row, const std::string& text) {
        row = std::clamp(row, 0, rowCount());
        beginInsertRows({}, row, row);
        m_rows.insert(m_rows.begin() + row, std::vector<std::string>{text});
        endInsertRows();
        return row;
    }
    bool SetCell(int row, int col, const std::string& text) {
        if (row < 0 || row >= rowCount() || col < 0 || col >= std::max(1, columnCount()))
            return false;
        auto& cells = m_rows[static_cast<size_t>(row)];
        if (static_cast<int>(cells.size()) <= col)
            cells.resize(static_cast<size_t>(col) + 1);
        cells[static_cast<size_t>(col)] = text;
        emit dataChanged(index(row, col), index(row, col));
        return true;
    }
    bool SetCells(int from, int col, const std::vector<std::string>& texts) {
        if (texts.empty())
            return true;
        const auto last = static_cast<size_t>(from) + texts.size() - 1;
        if (from < 0 || last >= m_rows.size() || col < 0 || col >= std::max(1, columnCount()))
            return false;
        for (size_t i = 0; i < texts.size(); ++i) {
            auto& cells = m_rows[static_cast<size_t>(from) + i];
            if (static_cast<int>(cells.size()) <= col)
                cells.resize(static_cast<size_t>(col) + 1);
            cells[static_cast<size_t>(col)] = texts[i];
        }
        emit dataChanged(index(from, col), index(static_cast<int>(last), col));
        return true;
    }
    bool RemoveRow(int row) {
        if (row < 0 || row >= rowCount())
            return false;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
        return true;
    }
    void SetRows(std::vector<std::vector<std::string>> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

private:
    std::vector<std::vector<std::string>> m_rows;
    std::vector<QString> m_headings;
    std::vector<int> m_formats;
};

class CStripedHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    // The headings share the rows' selection; a selected row spans every column, so each new
    // selection repainted every heading, though headings that are not highlighted show none.
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override {
        if (highlightSections())
            QHeaderView::selectionChanged(selected, deselected);
    }
};

// Rows are drawn whole by the list (paintEvent); the delegate only sizes them for the font.
class CStripedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}

    // The list asks for the first row's cells at every layout of its rows, and the style's
    // answer (a text layout per cell) cost more than the rest of that layout. The answer
    // follows from the cell's text and alignment, the font and the style, so it is kept per
    // column until one of them changes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() < 0)
            return QStyledItemDelegate::sizeHint(option, index);
        SizeKey key{option.widget ? option.widget->style() : nullptr,
                    option.font,
                    option.fontMetrics.height(),
                    option.features,
                    option.decorationSize,
                    option.rect.width(),
                    option.direction,
                    index.data(Qt::DisplayRole).toString(),
                    index.data(Qt::TextAlignmentRole).toInt()};
        const auto col = static_cast<size_t>(index.column());
        if (col >= m_sizes.size())
            m_sizes.resize(col + 1);
        auto& [kept, size] = m_sizes[col];
        if (!size.isValid() || kept != key) {
            size = QStyledItemDelegate::sizeHint(option, index);
            kept = std::move(key);
        }
        return size;
    }

private:
    struct SizeKey {
        const QStyle* style = nullptr;
        QFont font;
        int fontHeight = 0;
        QStyleOptionViewItem::ViewItemFeatures features;
        QSize decoration;
        int width = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QString text;
        int alignment = 0;
        bool operator==(const SizeKey&) const = default;
    };
    mutable std::vector<std::pair<SizeKey, QSize>> m_sizes;
};

CStripedList::CStripedList(TextEqual equal, unsigned style, QWidget* parent)
    : QTableView(parent), m_header(new CStripedHeader(Qt::Horizontal, this)),
      m_model(new CStripedListModel(this)), m_equal(equal), m_style(style),
      m_nRowsChangedFrom(kNoRow) {
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(14);
    m_font.setWeight(QFont::Bold);
    m_font.setItalic(false);
    m_font.setUnderline(false);
    m_font.setStrikeOut(false);

    // A flat table, not a tree: a tree view lays every row out again after each insertion or
    // removal, which at 60 000 rows cost more than the save of the whole list.
    setHorizontalHeader(m_header);
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    setModel(m_model);
    // Changes that move more than rows: the next layout repaints everything, as the view does.
    const auto repaintAll = [this] { m_bRepaintAll = true; };
    connect(m_model, &QAbstractItemModel::layoutChanged, this, repaintAll);
    connect(m_model, &QAbstractItemModel::columnsInserted, this, repaintAll);
    connect(m_model, &QAbstractItemModel::columnsRemoved, this, repaintAll);
    connect(m_model, &QAbstractItemModel::columnsMoved, this, repaintAll);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, repaintAll);
    setItemDelegate(new CStripedDelegate(this));
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab leaves the list, as it leaves any list of a dialog.
    setTabKeyNavigation(false);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    setSortingEnabled(false);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode((style & kSingleSel) ? SingleSelection : ExtendedSelection);
    setTextElideMode(Qt::ElideRight);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(!(style & kNoSortHeader));
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(header(), &QHeaderView::sectionClicked, this, &CStripedList::OnHeaderClicked);
    setVerticalScrollBar(new CSteadyScrollBar(Qt::Vertical));
    if (QWidget* holder = verticalScrollBar()->parentWidget(); holder && holder != this)
        holder->installEventFilter(this);
}

CStripedList::~CStripedList() = default;

int CStripedList::InsertColumn(int nCol, const std::string& heading, int nFormat, int nWidth) {
    const int col = m_model->InsertColumn(nCol, FromLocal(heading), nFormat);
    if (nWidth >= 0)
        header()->resizeSection(col, nWidth);
    return col;
}

int CStripedList::GetColumnCount() const {
    return m_model->columnCount();
}

void CStripedList::SetColumnWidth(int nCol, int cx) {
    if (nCol >= 0 && nCol < GetColumnCount())
        header()->resizeSection(nCol, std::max(0, cx));
}

int CStripedList::GetColumnWidth(int nCol) const {
    return header()->sectionSize(nCol);
}

int CStripedList::GetClientWidth() const {
    // The viewport is laid out only when shown; the frame is known from the start.
    return std::max(0, width() - 2 * frameWidth());
}

void CStripedList::SetListFont(const QFont& font, bool bRedraw) {
    setFont(font);
    RecalcRowHeight();
    if (bRedraw)
        viewport()->update();
}

void CStripedList::RecalcRowHeight() {
    // Rows have the default height for the font: lay the rows out again for it.
    doItemsLayout();
}

int CStripedList::GetItemCount() const {
    return m_model->rowCount();
}

int CStripedList::InsertItem(int nItem, const std::string& text) {
    return m_model->InsertRow(nItem, text);
}

bool CStripedList::SetItemText(int nItem, int nSubItem, const std::string& text) {
    return m_model->SetCell(nItem, nSubItem, text);
}

bool CStripedList::SetItemTexts(int nFrom, int nSubItem, const std::vector<std::string>& texts) {
    return m_model->SetCells(nFrom, nSubItem, texts);
}

std::string CStripedList::GetItemText(int nItem, int nSubItem) const {
    return m_model->Cell(nItem, nSubItem);
}

bool CStripedList::DeleteItem(int nItem) {
    return m_model->RemoveRow(nItem);
}

void CStripedList::DeleteAllItems() {
    m_model->SetRows({});
}

void CStripedList::SetRows(std::vector<std::vector<std::string>> rows) {
    m_model->SetRows(std::move(rows));
}

bool CStripedList::IsItemSelected(int nItem) const {
    return nItem >= 0 && nItem < GetItemCount() && selectionModel()->isRowSelected(nItem, {});
}

void CStripedList::SetItemSelected(int nItem, bool bSelected) {
    if (nItem < 0 || nItem >= GetItemCount())
        return;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Rows;
    if (!bSelected)
        flags |= QItemSelectionModel::Deselect;
    else if (selectionMode() == SingleSelection)
        flags |= QItemSelectionModel::ClearAndSelect;
    else
        flags |= QItemSelectionModel::Select;
    selectionModel()->select(m_model->index(nItem, 0), flags);
}

std::vector<int> CStripedList::GetSelectedItems() const {
    std::vector<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool CStripedList::EnsureVisible(int nItem) {
    if (nItem < 0 || nItem >= GetItemCount())
        return false;
    // The scroll range must include rows inserted since the last layout.
    executeDelayedItemsLayout();
    scrollTo(m_model->index(nItem, 0), QAbstractItemView::EnsureVisible);
    return true;
}

int CStripedList::HitTest(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

bool CStripedList::Matches(int nItem, const std::string& word) const {
    return m_equal(m_model->Cell(nItem, 1), word);
}

int CStripedList::GetSelectedWords(std::vector<std::string>& words) const {
    words.clear();
    // The whole text: a read-back limit would cut long words and make them unmatchable.
    for (int row : GetSelectedItems())
        words.push_back(m_model->Cell(row, 1));
    return static_cast<int>(words.size());
}

int CStripedList::SelectWords(const std::vector<std::string>& words) {
    int found = 0;
    int first = -1;
    const int count = GetItemCount();
    for (const std::string& word : words) {
        for (int row = 0; row < count; ++row) {
            if (!Matches(row, word))
                continue;
            SetItemSelected(row, true);
            if (first < 0)
                first = row;
            ++found;
            break;
        }
    }
    if (first >= 0)
        EnsureVisible(first);
    return found;
}

void CStripedList::DeleteWord(const std::string& word) {
    for (int row = GetItemCount() - 1; row >= 0; --row) {
        if (Matches(row, word)) {
            DeleteItem(row);
            return;
        }
    }
}

void CStripedList::DrawItem(QPainter* painter, int nItem, const QRect& bounds) const {
    // Selection is always shown, so a selected row is highlighted with or without focus.
    const bool highlighted = IsItemSelected(nItem);

    painter->save();
    // The designed shades on a light palette, the palette's own (readable) on a dark one.
    const CStripeColours colours = StripeColours(palette(), nItem, highlighted);
    const QColor textColour = colours.text;
    painter->fillRect(bounds, colours.background);
    painter->setFont(font());
    painter->setPen(textColour);
    const QFontMetrics fm(font());
    const int offset = 2 * fm.horizontalAdvance(QLatin1Char(' '));
    const auto draw = [&](const QRect& r, Qt::Alignment align, const std::string& s) {
        m_cellText.Draw(*painter, r, align, s);
    };

    const int columns = GetColumnCount();
    int left = bounds.left();
    for (int col = 0; col < columns; ++col) {
        const QRect cell(left, bounds.top(), GetColumnWidth(col), bounds.height());
        left = cell.right() + 1;
        const std::string& text = m_model->Cell(nItem, col);
        if (text.empty())
            continue;
        painter->setClipRect(col == 0 ? cell : bounds);
        if (col == 0) {
            draw(cell.adjusted(offset / 2, 0, -offset, 0), Qt::AlignLeft, text);
            continue;
        }
        QRect r = cell.adjusted(offset, 0, -offset, 0);
        const Qt::Alignment align = m_model->Alignment(col);
        std::string_view shown;
        size_t from = 0, to = 0;
        if (!m_mark || !m_mark(text, shown, from, to)) {
            draw(r, align, text);
            continue;
        }
        // Before, in and after the marked part, each piece where the one before it ended.
        from = std::min(from, shown.size());
        to = std::clamp(to, from, shown.size());
        const size_t ends[] = {0, from, to, shown.size()};
        for (int i = 0; i < 3; ++i) {
            const std::string piece(shown.substr(ends[i], ends[i + 1] - ends[i]));
            if (piece.empty())
                continue;
            painter->setPen(i == 1 ? colours.mark : textColour);
            draw(r, align, piece);
            r.setLeft(r.left() + fm.horizontalAdvance(FromLocal(piece)));
        }
        painter->setPen(textColour);
    }

    painter->setClipping(false);
    if (hasFocus() && currentIndex().isValid() && currentIndex().row() == nItem) {
        // A dotted frame, as a focus rectangle is drawn. The dots are a pattern tied to the row,
        // not a dashed line: a dashed line's dots shift with the part of the row being
        // repainted, so a frame drawn in pieces would not match itself.
        painter->setBrushOrigin(bounds.topLeft());
        const QBrush dots(textColour, Qt::Dense4Pattern);
        const QRect& b = bounds;
        painter->fillRect(QRect(b.left(), b.top(), b.width(), 1), dots);
        painter->fillRect(QRect(b.left(), b.bottom(), b.width(), 1), dots);
        painter->fillRect(QRect(b.left(), b.top(), 1, b.height()), dots);
        painter->fillRect(QRect(b.right(), b.top(), 1, b.height()), dots);
    }
    painter->restore();
}

QRect CStripedList::RowStrip(int nItem) const {
    return QRect(0, rowViewportPosition(nItem), viewport()->width(), rowHeight(nItem));
}

void CStripedList::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    // Shown, the list draws the rows in view top down: the last highlighted one is shown last.
    const int rows = GetItemCount();
    const int last = rowAt(viewport()->height() - 1);
    for (int row = last < 0 ? rows - 1 : last; row >= std::max(rowAt(0), 0); --row) {
        if (IsItemSelected(row)) {
            m_nCurItem = row;
            return;
        }
    }
}

void CStripedList::paintEvent(QPaintEvent* event) {
    const int rows = GetItemCount();
    if (rows == 0)
        return;
    // The whole row is the list's own drawing, top down.
    const int left = columnViewportPosition(0);
    int width = 0;
    for (int col = 0; col < GetColumnCount(); ++col)
        width += GetColumnWidth(col);
    std::vector<int> shown;
    for (const QRect& r : event->region()) {
        const int first = rowAt(r.top());
        if (first < 0 && r.top() >= 0)
            continue; // below the last row
        const int last = rowAt(r.bottom());
        for (int row = std::max(first, 0); row <= (last < 0 ? rows - 1 : last); ++row)
            shown.push_back(row);
    }
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    QPainter painter(viewport());
    for (int row : shown) {
        const int top = rowViewportPosition(row);
        DrawItem(&painter, row, QRect(left, top, std::max(0, width), rowHeight(row)));
    }
}

QModelIndex CStripedList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    // The keys move between rows only; sideways they scroll the columns.
    const QModelIndex current = currentIndex();
    const int rows = GetItemCount();
    if (rows == 0)
        return {};
    const int column = current.isValid() ? current.column() : 0;
    const auto at = [&](int row) { return m_model->index(std::clamp(row, 0, rows - 1), column); };
    const int row = current.isValid() ? current.row() : -1;
    switch (cursorAction) {
    case MoveHome:
        return at(0);
    case MoveEnd:
        return at(rows - 1);
    case MovePageDown:
    case MovePageUp: {
        if (row < 0)
            return at(0);
        // The row a viewport's height away from the current one's top.
        const int step =
            cursorAction == MovePageDown ? viewport()->height() : -viewport()->height();
        const int target = rowAt(rowViewportPosition(row) + step);
        if (target >= 0)
            return at(target);
        return at(cursorAction == MovePageDown ? rows - 1 : 0);
    }
    case MoveLeft:
    case MoveRight: {
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() +
                      (cursorAction == MoveRight ? bar->singleStep() : -bar->singleStep()));
        return current;
    }
    default:
        return QTableView::moveCursor(cursorAction, modifiers);
    }
}

void CStripedList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The focus frame spans the row, not the cell.
    if (!isVisible() || !viewport()->updatesEnabled())
        return;
    if (previous.isValid())
        viewport()->update(RowStrip(previous.row()));
    if (current.isValid())
        viewport()->update(RowStrip(current.row()));
}

void CStripedList::FitRowHeight() {
    if (GetItemCount() == 0 || !itemDelegate())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int height = 0;
    for (int col = 0; col < GetColumnCount(); ++col) {
        option.rect.setWidth(GetColumnWidth(col));
        height =
            std::max(height, itemDelegate()->sizeHint(option, m_model->index(0, col)).height());
    }
    if (height > 0 && height != verticalHeader()->defaultSectionSize())
        verticalHeader()->setDefaultSectionSize(height);
}

void CStripedList::doItemsLayout() {
    QWidget* vp = viewport();
    if (m_bInRowLayout) {
        // Laid out again from inside the layout (a resize on the way): all is repainted after.
        m_bNestedLayout = true;
        QTableView::doItemsLayout();
        return;
    }
    FitRowHeight();
    const int from = m_nRowsChangedFrom;
    const bool rowsOnly =
        !m_bRepaintAll && from != kNoRow && vp->isVisible() && vp->updatesEnabled();
    m_nRowsChangedFrom = kNoRow;
    m_bRepaintAll = false;
    if (!rowsOnly) {
        QTableView::doItemsLayout();
        return;
    }
    // The view repaints its whole viewport after any layout of the rows. When rows alone were
    // inserted, removed or changed from one row down and nothing else moved, the rows above it
    // are drawn as they were: only the rest is repainted. The viewport ignores the view's own
    // repaint while it lays out.
    const auto look = [&] {
        return std::tuple(vp->geometry(), horizontalScrollBar()->value(),
                          verticalScrollBar()->value(), m_header->length(), m_header->count(),
                          m_header->offset());
    };
    const auto before = look();
    const int offset = verticalHeader()->offset();
    m_bInRowLayout = true;
    m_bNestedLayout = false;
    vp->setAttribute(Qt::WA_UpdatesDisabled, true);
    QTableView::doItemsLayout();
    vp->setAttribute(Qt::WA_UpdatesDisabled, false);
    m_bInRowLayout = false;
    if (m_bNestedLayout || look() != before) {
        vp->update();
        return;
    }
    // Shown at the bottom, the rows stay flush with it: a row added or removed there moves the
    // rows above it by a row's height, which the pixels already drawn can follow.
    if (const int shift = offset - verticalHeader()->offset(); shift != 0)
        vp->scroll(0, shift);
    const int rows = GetItemCount();
    int top = 0;
    if (from < rows)
        top = visualRect(m_model->index(from, 0)).top();
    else if (rows > 0)
        top = visualRect(m_model->index(rows - 1, 0)).bottom() + 1;
    top = std::max(0, top);
    if (top < vp->height())
        vp->update(0, top, vp->width(), vp->height() - top);
}

void CStripedList::reset() {
    m_bRepaintAll = true;
    QTableView::reset();
}

void CStripedList::NoteRowsChanged(int nRow) {
    m_nRowsChangedFrom = std::min(m_nRowsChangedFrom, std::max(0, nRow));
}

// A highlighted row moves with the rows inserted or removed above it, and is shown highlighted
// at its new place.
void CStripedList::rowsInserted(const QModelIndex& parent, int start, int end) {
    NoteRowsChanged(start);
    QTableView::rowsInserted(parent, start, end);
    if (const int moved = m_nCurItem + end - start + 1;
        m_nCurItem >= start && IsItemSelected(moved))
        m_nCurItem = moved;
}

void CStripedList::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    NoteRowsChanged(start);
    if (m_nCurItem > end && IsItemSelected(m_nCurItem))
        m_nCurItem -= end - start + 1;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

// While rows wait for their layout the view leaves a changed text to the repaint after it: that
// repaint must reach up to the changed row.
void CStripedList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles) {
    if (m_nRowsChangedFrom != kNoRow && topLeft.isValid())
        NoteRowsChanged(topLeft.row());
    // The first row's texts decide every row's height.
    if (topLeft.isValid() && topLeft.row() == 0)
        FitRowHeight();
    QTableView::dataChanged(topLeft, bottomRight, roles);
}

void CStripedList::changeEvent(QEvent* event) {
    // A font, style or palette of its own: the rows may all look different.
    m_bRepaintAll = true;
    QTableView::changeEvent(event);
}

void CStripedList::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    // A newly selected row is shown highlighted next, the bottom one last.
    int last = -1;
    for (const QItemSelectionRange& range : selected)
        last = std::max(last, range.bottom());
    if (last >= 0)
        m_nCurItem = last;
}

bool CStripedList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ZOrderChange && watched == verticalScrollBar()->parentWidget())
        KeepHorizontalBarOnTop();
    return QTableView::eventFilter(watched, event);
}

void CStripedList::KeepHorizontalBarOnTop() {
    // The scroll area places its bars again on every layout of the rows (each insertion or
    // removal) and raises the horizontal bar's holder, then the vertical one's. A holder raised
    // while already on top is left alone; one that moves is repainted with all beneath it. Putting
    // the vertical holder back under the horizontal one spares the unchanged horizontal bar that
    // repaint on the next layout; the vertical bar, whose range changed, is repainted anyway.
    // Holders that do not overlap show the same in either order.
    QWidget* h = horizontalScrollBar()->parentWidget();
    QWidget* v = verticalScrollBar()->parentWidget();
    if (!h || !v || h == v || h->parentWidget() != this || v->parentWidget() != this ||
        !h->isVisible() || h->geometry().intersects(v->geometry()))
        return;
    const QObjectList& order = children();
    if (order.indexOf(v) > order.indexOf(h))
        v->stackUnder(h);
}

IStripedListHost* CStripedList::ActiveHost() const {
    return m_host && m_host->ListTakesEvents() ? m_host : nullptr;
}

void CStripedList::mousePressEvent(QMouseEvent* event) {
    IStripedListHost* host = ActiveHost();
    if (event->button() == Qt::RightButton) {
        // Elsewhere the list does not see a right press at all.
        if (!host) {
            event->accept();
            return;
        }
        QTableView::mousePressEvent(event);
        // Outside any row there is no row for the row commands to act on: as a desktop list
        // does, the press there deselects every row.
        if (HitTest(event->position().toPoint()) < 0) {
            clearSelection();
            m_nCurItem = -1;
        }
        host->OnListRightPress(event->globalPosition().toPoint());
        return;
    }
    const int row = HitTest(event->position().toPoint());
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && host)
        host->OnListLeftPress(row, false);
}

void CStripedList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && !ActiveHost()) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void CStripedList::mouseDoubleClickEvent(QMouseEvent* event) {
    IStripedListHost* host = ActiveHost();
    if (event->button() == Qt::RightButton && !host) {
        event->accept();
        return;
    }
    const int row = HitTest(event->position().toPoint());
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && host)
        host->OnListLeftPress(row, true);
}

void CStripedList::contextMenuEvent(QContextMenuEvent* event) {
    // The host opens its popup on the press; nothing else may open one.
    event->accept();
}

void CStripedList::OnHeaderClicked(int nSection) {
    if (IStripedListHost* host = ActiveHost(); host && nSection >= 0)
        host->OnListHeadingClick(nSection);
}
