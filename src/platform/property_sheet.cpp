#include "platform/property_sheet.h"

#include "platform/prompter.h"
#include "platform/property_page.h"
#include "platform/text_conv.h"
#include "platform/worker_set.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>

CPropertySheet::CPropertySheet(const std::string& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(FromLocal(caption));
    setObjectName(QStringLiteral("sheet"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    // One row that scrolls; tabs are never stacked.
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setExpanding(false);
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->setDrawBase(true);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_stack, 1);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->addStretch(1);
    layout->addLayout(m_buttonRow);
    connect(m_tabs, &QTabBar::currentChanged, this, &CPropertySheet::OnTabBarChanged);
    // Installed on the application rather than on this window, so that keys are seen before the
    // focused child gets them; eventFilter narrows them to this window.
    qApp->installEventFilter(this);
}

// Pages are usually members of the subclass and are gone by now: touch none of them here.
CPropertySheet::~CPropertySheet() {
    qApp->removeEventFilter(this);
}

void CPropertySheet::Shutdown() {
    // EndDialog and a subclass destructor may both call this; the flag turns the second call into
    // a no-op.
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    for (CPropertyPage* page : m_pages)
        page->CloseLink();
    AppWorkers().StopAndJoinAll();
}

// A page's index in m_pages is also its tab index, so both are appended in the same call. The
// layout makes the holder the page's parent, which ShowActive relies on.
void CPropertySheet::AddPage(CPropertyPage* page) {
    page->SetSheet(this);
    m_pages.push_back(page);
    // Pages keep their dialog size; a wider window centres them under the tab strip.
    auto* holder = new QWidget(m_stack);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(page, 0, Qt::AlignTop);
    row->addStretch(1);
    m_stack->addWidget(holder);
    // The first tab added to a QTabBar becomes current and emits currentChanged; the flag keeps
    // that from reaching SetActivePage.
    m_bSyncingTabs = true;
    m_tabs->addTab(FromLocal(page->GetCaption()));
    m_bSyncingTabs = false;
    if (m_nActive < 0)
        m_nActive = 0;
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    // Also catches -1, the active index of a sheet without pages and the result of looking up an
    // unknown page.
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return m_pages[static_cast<size_t>(index)];
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    for (int i = 0; i < GetPageCount(); ++i)
        if (m_pages[static_cast<size_t>(i)] == page)
            return i;
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    return GetPage(m_nActive);
}

bool CPropertySheet::SetActivePage(CPropertyPage* page) {
    return SetActivePage(GetPageIndex(page));
}

bool CPropertySheet::SetActivePage(int index) {
    CPropertyPage* next = GetPage(index);
    if (!next)
        return false;
    if (index != m_nActive) {
        CPropertyPage* current = GetActivePage();
        // Only a created page in a sheet already shown is asked. After a click the tab strip has
        // moved before the refusal, so SyncTabBar puts it back on m_nActive.
        if (m_bInitialised && current && current->IsCreated() && !current->OnKillActive()) {
            SyncTabBar();
            return false;
        }
        m_nActive = index;
    }
    SyncTabBar();
    if (m_bInitialised)
        ShowActive();
    return true;
}

void CPropertySheet::SyncTabBar() {
    // setCurrentIndex emits currentChanged when the index changes; without the flag
    // OnTabBarChanged would call SetActivePage again.
    m_bSyncingTabs = true;
    m_tabs->setCurrentIndex(m_nActive);
    m_bSyncingTabs = false;
}

void CPropertySheet::ShowActive() {
    CPropertyPage* page = GetActivePage();
    if (!page || page == m_pShown)
        return;
    // Create runs at every switch to another page, not just the first, so it has to accept a page
    // that exists already.
    page->Create();
    m_stack->setCurrentWidget(page->parentWidget());
    // Set before OnSetActive, so that a nested call for the same page stops at the check above.
    m_pShown = page;
    page->OnSetActive();
    FocusFirstField(page);
}

namespace {

bool IsInputField(const QWidget* w) {
    // A combo box with a fixed list has no text to type over, so it counts only when editable.
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->isEditable();
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

} // namespace

// As a property sheet does, a page shown gets the keyboard: its first field in tab order (or,
// without one, its first control that takes the Tab key), with the field's text selected, so
// typing replaces it.
void CPropertySheet::FocusFirstField(CPropertyPage* page) {
    QWidget* first = nullptr;
    QWidget* field = nullptr;
    // The focus chain is a ring through the whole window, so the walk ends on coming back to the
    // page, and widgets outside it are skipped.
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() ||
            !w->isVisibleTo(page))
            continue;
        if (!first)
            first = w;
        if (IsInputField(w)) {
            field = w;
            break;
        }
    }
    QWidget* target = field ? field : first;
    if (!target)
        return;
    // Multi-line text edits get the focus but no selection; the casts below cover the other field
    // kinds.
    target->setFocus(Qt::TabFocusReason);
    if (auto* e = qobject_cast<QLineEdit*>(target))
        e->selectAll();
    else if (auto* c = qobject_cast<QComboBox*>(target); c && c->lineEdit())
        c->lineEdit()->selectAll();
    else if (auto* b = qobject_cast<QAbstractSpinBox*>(target))
        b->selectAll();
}

void CPropertySheet::OnTabBarChanged(int index) {
    if (m_bSyncingTabs)
        return;
    SetActivePage(index);
}

std::string CPropertySheet::GetTabText(int index) const {
    return ToLocal(m_tabs->tabText(index));
}

void CPropertySheet::SetTabText(int index, const std::string& text) {
    m_tabs->setTabText(index, FromLocal(text));
}

QPushButton* CPropertySheet::AddButton(const std::string& text, int nCommand) {
    auto* b = new QPushButton(FromLocal(text), this);
    // Auto-default buttons in a QDialog would compete for Enter, which belongs to OnOK here.
    b->setAutoDefault(false);
    b->setObjectName(QString::number(nCommand));
    connect(b, &QPushButton::clicked, this, [this, nCommand] { OnCommand(nCommand); });
    // Item 0 is the stretch, so position 1 puts the new button left of the earlier ones: adding A,
    // B, C shows C, B, A.
    m_buttonRow->insertWidget(1, b);
    return b;
}

void CPropertySheet::SetTitle(const std::string& title) {
    setWindowTitle(FromLocal(title));
}

std::string CPropertySheet::GetTitle() const {
    return ToLocal(windowTitle());
}

bool CPropertySheet::OnCommand(int id) {
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    CPropertyPage* page = GetActivePage();
    return page && page->IsCreated() && page->OnCommand(id);
}

// The command runs from the event loop, after the caller has returned, and is dropped if the sheet
// is destroyed first.
void CPropertySheet::PostCommand(int id) {
    QMetaObject::invokeMethod(
        this, [this, id] { OnCommand(id); }, Qt::QueuedConnection);
}

void CPropertySheet::PostMessage(CPageMessage msg) {
    QMetaObject::invokeMethod(
        this, [this, msg = std::move(msg)] { WindowProc(msg); }, Qt::QueuedConnection);
}

intptr_t CPropertySheet::WindowProc(const CPageMessage&) {
    return 0;
}

bool CPropertySheet::OnInitDialog() {
    return true;
}

// Does nothing, and accept() comes here without calling QDialog, so by default Enter leaves the
// window open.
void CPropertySheet::OnOK() {}

void CPropertySheet::OnCancel() {
    EndDialog(QDialog::Rejected);
}

void CPropertySheet::EndDialog(int result) {
    if (m_bEnded)
        return;
    // A prompt still open (a worker's password request, say) runs below us on this thread;
    // joining its worker now would wait for ever. Close the prompt and end once it is gone.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        if (auto* dlg = qobject_cast<QDialog*>(modal))
            dlg->reject();
        else
            modal->close();
        // m_bEnded is still false, so the queued call passes the guard above. Two nested prompts
        // take three calls: one to close each and one to end.
        QMetaObject::invokeMethod(
            this, [this, result] { EndDialog(result); }, Qt::QueuedConnection);
        return;
    }
    // Set before OnKillActive, so the page sees IsEnding() as true and a nested EndDialog returns
    // at once.
    m_bEnded = true;
    // Ending the program leaves the page in front too, so what it keeps on leaving (settings,
    // the word file) is kept; a refusal cannot hold the program open.
    if (CPropertyPage* page = GetActivePage(); page && page->IsCreated())
        page->OnKillActive();
    Shutdown();
    done(result);
}

// The user sees the page in front, so its work is the one Escape stops, and only it: lookups on
// other tabs go on. With the page in front idle, Escape cannot be meant for it; ending the
// program would stop the other tabs' work anyway, and with more, so Escape stops just that.
bool CPropertySheet::StopBusyWork() {
    const auto busy = [](const CPropertyPage* page) {
        return page && page->IsCreated() && page->IsBusy();
    };
    if (CPropertyPage* front = GetActivePage(); busy(front)) {
        front->StopWork();
        return true;
    }
    bool stopped = false;
    for (CPropertyPage* page : m_pages) {
        if (busy(page)) {
            page->StopWork();
            stopped = true;
        }
    }
    return stopped;
}

void CPropertySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_bInitialised)
        return;
    // Set before the two calls below, so that a SetActivePage made from inside them shows its page
    // at once. Later show events return above.
    m_bInitialised = true;
    ShowActive();
    OnInitDialog();
}

void CPropertySheet::reject() {
    OnCancel();
}

void CPropertySheet::accept() {
    OnOK();
}

void CPropertySheet::StepTab(int delta) {
    const int n = GetPageCount();
    if (n == 0)
        return;
    // The added n keeps the result from going negative: with 3 pages, stepping -1 from page 0
    // gives (-1 + 3) % 3 = 2.
    SetActivePage(((m_nActive + delta) % n + n) % n);
}

bool CPropertySheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() != this || QApplication::activePopupWidget())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    const int k = key->key();
    if ((k == Qt::Key_Return || k == Qt::Key_Enter) && mods == Qt::NoModifier) {
        OnOK();
        return true;
    }
    // An idle window lets Escape through to the dialog, which ends the run.
    if (k == Qt::Key_Escape && mods == Qt::NoModifier)
        return StopBusyWork();
    int step = 0;
    if (mods == Qt::ControlModifier && (k == Qt::Key_Tab || k == Qt::Key_PageDown))
        step = 1;
    else if ((mods == Qt::ControlModifier && k == Qt::Key_PageUp) ||
             (mods == (Qt::ControlModifier | Qt::ShiftModifier) && k == Qt::Key_Backtab))
        step = -1;
    if (step == 0)
        return false;
    StepTab(step);
    return true;
}
