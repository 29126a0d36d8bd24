#include "app/keyword_tool_app.h"

#include "app/sheet.h"
#include "platform/http_global.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "platform/quit_signals.h"
#include "platform/settings_store.h"
#include "resources/cobrand.h"
#include "resources/strings.h"

#include <QApplication>

#include <clocale>

CKeywordToolApp::CKeywordToolApp(std::function<bool()> netInit)
    : m_netInit(netInit ? std::move(netInit) : std::function<bool()>(HttpGlobalInit)) {}

CKeywordToolApp::~CKeywordToolApp() {
    m_pSheet.reset();
    if (m_bNetInit)
        HttpGlobalCleanup();
}

bool CKeywordToolApp::InitNetwork() {
    return m_netInit();
}

void CKeywordToolApp::InitSettings() {
    SetProfile(std::make_unique<SettingsStore>(CompanyKey()));
}

std::unique_ptr<CSheet> CKeywordToolApp::BuildMainWindow() {
    return std::make_unique<CSheet>();
}

int CKeywordToolApp::InitInstance(QApplication& app) {
    std::setlocale(LC_ALL, "");
    if (!InitNetwork()) {
        AfxMessageBox(kSocketsInitFailed, MB_OK | MB_ICONSTOP);
        return 1;
    }
    m_bNetInit = true;
    InitSettings();

    // The window may hide to the tray; the program ends when the window's run ends.
    app.setQuitOnLastWindowClosed(false);
    m_pSheet = BuildMainWindow();
    QObject::connect(m_pSheet.get(), &QDialog::finished, &app, [&app] { app.quit(); });
    QuitOnSignals([this] { m_pSheet->OnCommand(ID_EXIT); });
    m_pSheet->show();
    const int rc = app.exec();
    m_pSheet.reset();
    return rc;
}
