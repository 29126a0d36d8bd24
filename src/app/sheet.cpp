#include "app/sheet.h"

#include "app/window_icon.h"
#include "net/messages.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "platform/settings_store.h"
#include "resources/strings.h"

#include <QPointer>
#include <QPushButton>
#include <QTabBar>

CSheet::CSheet(QWidget* parent) : CPropertySheet(kSheetCaption, parent) {
    m_overture.SetSourceName("Overture");
    m_lycos.SetSourceName("Lycos");
    m_teoma.SetSourceName("Teoma");
    m_overtureUk.SetSourceName("Overture UK");
    for (CKeywordPage* page : {&m_overture, &m_lycos, &m_teoma, &m_overtureUk})
        page->SetToolDownNote([this] {
            if (m_bLiveNoteGiven)
                return std::string();
            m_bLiveNoteGiven = true;
            return std::string(kLiveTabNote);
        });

    const bool bFirstTime = Profile().GetProfileInt("Settings", "First Time", 1) != 0;
    Profile().WriteProfileInt("Settings", "First Time", 0);

    if (bFirstTime)
        AddPage(&m_help);
    AddPage(&m_overture);
    AddPage(&m_overtureUk);
    AddPage(&m_lycos);
    AddPage(&m_teoma);
    AddPage(&m_linkPop);
    AddPage(&m_sitePop);
    AddPage(&m_kpad);
    AddPage(&m_options);
    if (!bFirstTime)
        AddPage(&m_help);
    AddPage(&m_about);
    AddPage(&m_live);
    AddPage(&m_ranks);

    Profile().WriteProfileInt("Settings", "GoTo Backup URL", 0);

    // A first run opens as it always has: on the help tab, at the size the pages give.
    if (!bFirstTime)
        RestoreWindow();
    connect(this, &QDialog::finished, this, [this] { SaveWindow(); });
}

std::string CSheet::PageName(const CPropertyPage* page) const {
    const std::pair<const CPropertyPage*, const char*> names[] = {
        {&m_help, "Help!"},       {&m_overture, "Overture"}, {&m_overtureUk, "Ov.UK"},
        {&m_lycos, "Lycos"},      {&m_teoma, "Teoma"},       {&m_linkPop, "Link Pop"},
        {&m_sitePop, "Site Pop"}, {&m_kpad, "kPad"},         {&m_options, "Options"},
        {&m_about, "More"},       {&m_live, "Live"},         {&m_ranks, "Ranks"},
    };
    for (const auto& [p, name] : names)
        if (p == page)
            return name;
    return {};
}

// Before the window is first shown, so only the tab that opens is built, and the window comes up
// at its place. The toolkit keeps a restored window on the screens there are now.
void CSheet::RestoreWindow() {
    const std::string geometry = Profile().GetProfileString("Window", "Geometry", "");
    if (!geometry.empty())
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)));
    const std::string tab = Profile().GetProfileString("Window", "Tab", "");
    for (int i = 0; !tab.empty() && i < GetPageCount(); ++i)
        if (PageName(GetPage(i)) == tab)
            SetActivePage(i);
}

void CSheet::SaveWindow() {
    Profile().WriteProfileString("Window", "Geometry", saveGeometry().toBase64().toStdString());
    Profile().WriteProfileString("Window", "Tab", PageName(GetActivePage()));
}

CSheet::~CSheet() {
    Shutdown();
}

bool CSheet::OnInitDialog() {
    CPropertySheet::OnInitDialog();

    const int first = GetTabText(0).substr(0, 100) == "Overture" ? 0 : 1;
    static const char* const names[] = {"Overture", "Ov.UK", "Lycos", "Teoma"};
    for (int i = 0; i < 4; ++i)
        SetTabText(first + i, names[i]);

    // Two buttons at the right end of the row: "&Quit", then "&Tray".
    AddButton("&Tray", ID_MINIMIZE_TO_TRAY);
    AddButton("&Quit", ID_EXIT);
    return true;
}

// The icon (a look through the desktop's icon theme), the tray (a talk with the desktop) and
// the settings file's write are nothing the first picture of the window needs: they come once
// it has been painted.
void CSheet::paintEvent(QPaintEvent* event) {
    CPropertySheet::paintEvent(event);
    if (m_bStartFinishing)
        return;
    m_bStartFinishing = true;
    QMetaObject::invokeMethod(
        this, [this] { FinishStart(); }, Qt::QueuedConnection);
}

void CSheet::FinishStart() {
    if (m_bStartFinished || IsEnding())
        return;
    m_bStartFinished = true;
    // The first-run flags written while the window was built.
    Profile().Sync();
    m_icon = WindowIcon();
    setWindowIcon(m_icon);
    m_bTrayCreated = m_tray.Create(
        this, [this](int id) { OnCommand(id); }, kSheetCaption, m_icon, IDR_TRAY);
    if (!m_bTrayCreated)
        return;
    m_tray.SetMenuDefaultItem(0, true);
    m_tray.HideIcon();
    if (Profile().GetProfileInt("Settings", "Minimize", 0) != 0)
        PostCommand(ID_MINIMIZE_TO_TRAY);
}

bool CSheet::IsLookupPage(const CPropertyPage* page) const {
    return page == &m_overture || page == &m_overtureUk || page == &m_lycos || page == &m_teoma ||
           page == &m_linkPop || page == &m_sitePop || page == &m_live || page == &m_ranks;
}

CKeywordPage* CSheet::ActiveKeywordPage() const {
    CPropertyPage* page = GetActivePage();
    for (const CKeywordPage* k : {&m_overture, &m_overtureUk, &m_lycos, &m_teoma})
        if (page == k)
            return const_cast<CKeywordPage*>(k);
    return nullptr;
}

void CSheet::OnOK() {
    CPropertyPage* page = GetActivePage();
    if (page && IsLookupPage(page))
        page->PostCommand(IDC_GO);
}

bool CSheet::OnCommand(int id) {
    switch (id) {
    case ID_MINIMIZE_TO_TRAY:
        OnMinimizeToTray();
        return true;
    case ID_SHOW:
        OnShow();
        return true;
    case ID_EXIT:
        OnExit();
        return true;
    case ID_HELP_FILE:
        OnHelpFile();
        return true;
    default:
        return CPropertySheet::OnCommand(id);
    }
}

void CSheet::OnMinimizeToTray() {
    FinishStart();
    // Without an icon in the tray nothing could bring a hidden window back: minimise instead.
    // The tray host may have gone away since start-up, so the icon itself must be there.
    if (!m_tray.ShowIcon()) {
        showMinimized();
        return;
    }
    hide();
}

void CSheet::OnShow() {
    showNormal();
    raise();
    activateWindow();
    m_tray.HideIcon();
}

void CSheet::OnExit() {
    PostCommand(IDCANCEL);
}

void CSheet::OnHelpFile() {
    // The help file itself is not shipped; the help tab holds the same text.
    SetActivePage(&m_help);
    OnShow();
}

void CSheet::RelayWordToPad(const std::string& word) {
    if (!m_kpad.IsCreated()) {
        CPropertyPage* previous = GetActivePage();
        // The user sees no switch, so the keyboard stays where it was too.
        const QPointer<QWidget> focus = focusWidget();
        const bool updates = updatesEnabled();
        setUpdatesEnabled(false);
        SetActivePage(&m_kpad);
        SetActivePage(previous);
        setUpdatesEnabled(updates);
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    }
    if (m_kpad.IsCreated())
        m_kpad.AddWord(word);
}

intptr_t CSheet::WindowProc(const CPageMessage& msg) {
    if (msg.message == WM_SHEET_ADD_TO_KPAD) {
        RelayWordToPad(msg.text);
    } else if (msg.message == WM_SHEET_LOOKUP_SELECTED) {
        if (CKeywordPage* page = ActiveKeywordPage())
            page->LookUpSelected();
    }
    return CPropertySheet::WindowProc(msg);
}
