/*
 * Runs a page built from a template and moves values between its controls and members. Create
 * builds the controls once, connects the buttons to OnCommand, opens the link for workers and then
 * calls OnInitDialog, which fills the controls through UpdateData(false); OnKillActive reads them
 * back through UpdateData(true). Both directions go through DoDataExchange, whose DDX functions
 * share one CDataExchange: once a field fails, the later ones do nothing. Worker messages reach
 * WindowProc through the link until CloseLink.
 */
#include "platform/property_page.h"

#include "platform/prompter.h"
#include "platform/property_sheet.h"
#include "platform/text_conv.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

std::string WidgetText(const QWidget* w) {
    if (!w)
        return {};
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return ToLocal(e->text());
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return ToLocal(c->currentText());
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return ToLocal(b->text());
    if (auto* l = qobject_cast<const QLabel*>(w))
        return ToLocal(l->text());
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return ToLocal(p->toPlainText());
    if (auto* t = qobject_cast<const QTextEdit*>(w))
        return ToLocal(t->toPlainText());
    return ToLocal(w->windowTitle());
}

void SetWidgetText(QWidget* w, const std::string& text) {
    if (!w)
        return;
    const QString q = FromLocal(text);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(q);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setEditText(q);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(q);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(q);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(q);
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setPlainText(q);
    else
        w->setWindowTitle(q);
}

// Leading blanks, an optional sign, digits, trailing blanks; nothing else.
bool ParseInteger(const std::string& s, int& out) {
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!*p)
        return false;
    char* end = nullptr;
    // strtol leaves errno alone on success, so an old ERANGE would make a good number fail.
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    // No digits, or out of range. Where long has 64 bits, 3000000000 passes strtol and is caught
    // by INT_MAX.
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end)
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

void DDX_Text(CDataExchange& dx, int id, std::string& value) {
    if (dx.m_bFailed)
        return;
    QWidget* w = dx.m_pDlgWnd->GetDlgItem(id);
    if (dx.m_bSaveAndValidate)
        value = WidgetText(w);
    else
        SetWidgetText(w, value);
}

void DDX_Text(CDataExchange& dx, int id, int& value) {
    if (dx.m_bFailed)
        return;
    QWidget* w = dx.m_pDlgWnd->GetDlgItem(id);
    if (!dx.m_bSaveAndValidate) {
        SetWidgetText(w, std::to_string(value));
        return;
    }
    // Parsed into a local, so refused text leaves the member as it was.
    int parsed = 0;
    if (!ParseInteger(WidgetText(w), parsed)) {
        if (dx.m_bEnding)
            return;
        AfxMessageBox("Please enter an integer.", MB_OK | MB_ICONEXCLAMATION);
        if (w)
            w->setFocus();
        dx.m_bFailed = true;
        return;
    }
    value = parsed;
}

// A missing control, or one that is not a button, leaves the value alone in both directions. Any
// nonzero value checks the box, but a checked box reads back as 1, so 5 becomes 1.
void DDX_Check(CDataExchange& dx, int id, int& value) {
    if (dx.m_bFailed)
        return;
    auto* box = qobject_cast<QAbstractButton*>(dx.m_pDlgWnd->GetDlgItem(id));
    if (!box)
        return;
    if (dx.m_bSaveAndValidate)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

CPropertyPage::CPropertyPage(const DlgTemplate& tmpl, QWidget* parent)
    : QWidget(parent), m_template(tmpl) {
    setObjectName(QStringLiteral("page%1").arg(tmpl.id));
}

// Workers may hold the link longer than the page lives, and its handler captures this; closing it
// here keeps queued messages from reaching a deleted page.
CPropertyPage::~CPropertyPage() {
    CloseLink();
}

bool CPropertyPage::Create() {
    if (m_bCreated)
        return true;
    m_baseUnits = BuildDialog(m_template, this, [this](const DlgItem& item, QWidget* parent) {
        return CreateControl(item, parent);
    });
    for (const DlgItem& item : m_template.items) {
        if (item.id < 0)
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(item.id))) {
            const int id = item.id;
            connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        }
    }
    m_link = CPageLink::Create(this, [this](const CPageMessage& msg) { return WindowProc(msg); });
    // Set before OnInitDialog, because UpdateData returns false without any exchange while it is
    // unset.
    m_bCreated = true;
    OnInitDialog();
    return true;
}

QWidget* CPropertyPage::CreateControl(const DlgItem&, QWidget*) {
    return nullptr;
}

bool CPropertyPage::OnInitDialog() {
    UpdateData(false);
    return true;
}

bool CPropertyPage::OnSetActive() {
    return true;
}

// False when a field was refused, and also before Create, when there is nothing to read.
bool CPropertyPage::OnKillActive() {
    return UpdateData(true);
}

void CPropertyPage::DoDataExchange(CDataExchange&) {}

bool CPropertyPage::UpdateData(bool bSaveAndValidate) {
    if (!m_bCreated)
        return false;
    CDataExchange dx(this, bSaveAndValidate);
    dx.m_bEnding = m_pSheet && m_pSheet->IsEnding();
    DoDataExchange(dx);
    return !dx.m_bFailed;
}

QWidget* CPropertyPage::GetDlgItem(int id) const {
    // Controls are found by object name, the id in decimal: 1001 is the direct child named "1001".
    // Children of nested widgets are not searched.
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

std::string CPropertyPage::GetDlgItemText(int id) const {
    return WidgetText(GetDlgItem(id));
}

void CPropertyPage::SetDlgItemText(int id, const std::string& text) {
    SetWidgetText(GetDlgItem(id), text);
}

void CPropertyPage::MapCommand(int id, std::function<void()> handler) {
    m_commands[id] = std::move(handler);
}

bool CPropertyPage::OnCommand(int id) {
    const auto it = m_commands.find(id);
    if (it == m_commands.end())
        return false;
    // Copy: a handler may remap commands while it runs.
    auto handler = it->second;
    handler();
    return true;
}

void CPropertyPage::PostCommand(int id) {
    // With this as the context, Qt drops the queued call if the page is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, id] { OnCommand(id); }, Qt::QueuedConnection);
}

// Bypasses the link, so it reaches WindowProc before Create and after CloseLink too.
intptr_t CPropertyPage::SendMessage(const CPageMessage& msg) {
    return WindowProc(msg);
}

void CPropertyPage::PostMessage(CPageMessage msg) {
    // The direct queue serves only the time before Create. CloseLink keeps m_link set, so later
    // messages still come this way and Post drops them.
    if (m_link)
        m_link->Post(std::move(msg));
    else
        QMetaObject::invokeMethod(
            this, [this, msg = std::move(msg)] { WindowProc(msg); }, Qt::QueuedConnection);
}

intptr_t CPropertyPage::WindowProc(const CPageMessage&) {
    return 0;
}

void CPropertyPage::CloseLink() {
    if (m_link)
        m_link->Close();
}
