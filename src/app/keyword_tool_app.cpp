#include "app/keyword_tool_app.h"

#include "app/command_line.h"
#include "app/sheet.h"
#include "common/data_file.h"
#include "keywords/suggestion_cache.h"
#include "keywords/suggestion_sources.h"
#include "kpad/word_file.h"
#include "linkpop/link_pop_cache.h"
#include "platform/data_folder.h"
#include "platform/file_problem.h"
#include "platform/http_global.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "platform/quit_signals.h"
#include "platform/settings_store.h"
#include "platform/single_instance.h"
#include "ranks/ranks_update.h"
#include "resources/cobrand.h"
#include "resources/strings.h"
#include "sitepop/site_list.h"

#include <QApplication>
#include <QFileInfo>

#include <clocale>
#include <cstdio>

// An empty function means the default, HttpGlobalInit.
CKeywordToolApp::CKeywordToolApp(std::function<bool()> netInit)
    : m_netInit(netInit ? std::move(netInit) : std::function<bool()>(HttpGlobalInit)) {}

// The window goes first, while the claim and the HTTP client still stand; the claim is dropped
// after it, so the folder stays claimed while the pages close. The HTTP cleanup runs only when
// InitInstance got past the network step.
CKeywordToolApp::~CKeywordToolApp() {
    m_pSheet.reset();
    m_instance.reset();
    if (m_bNetInit)
        HttpGlobalCleanup();
}

bool CKeywordToolApp::InitDataFolder() {
    // Only the last suffix is cut: "tool.v2.bin" gives "tool.v2".
    QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (exe.isEmpty())
        exe = QStringLiteral("lexoria");
    const std::string program = ProgramFolder();
    if (!ChooseDataFolder(program, CompanyKey(), exe.toLocal8Bit().toStdString()).empty())
        return true;
    std::fprintf(stderr,
                 "lexoria: cannot make a data folder in the home folder; data files stay in %s\n",
                 program.c_str());
    return false;
}

std::optional<int> CKeywordToolApp::ClaimDataFolder() {
    m_instance = std::make_unique<CSingleInstance>();
    m_instance->onShowRequest = [this] {
        if (m_pSheet)
            m_pSheet->OnCommand(ID_SHOW);
    };
    switch (m_instance->Claim(DataFolder())) {
    case CSingleInstance::EClaim::First:
        return std::nullopt;
    case CSingleInstance::EClaim::AskedOther:
        return 0;
    case CSingleInstance::EClaim::OtherSilent:
        std::fprintf(stderr,
                     "lexoria: another copy runs with the data folder %s but does not "
                     "answer; not starting a second one.\n",
                     DataFolder().c_str());
        return 1;
    case CSingleInstance::EClaim::BadLock:
        // Running unguarded could let two copies change the same data files.
        std::fprintf(stderr, "lexoria: %s\n", m_instance->ProblemText().c_str());
        AfxMessageBox(m_instance->ProblemText(), MB_OK | MB_ICONSTOP);
        return 1;
    case CSingleInstance::EClaim::NoLock:
        break;
    }
    // Without a lock (a read-only folder) nothing can be saved, so nothing can be overwritten.
    m_instance.reset();
    return std::nullopt;
}

int CKeywordToolApp::RunHeadless(const CHeadlessCommand& command) {
    std::setlocale(LC_ALL, "");
    InitDataFolder();
    InitSettings();
    const int rc = command.run();
    // Closes the store while the caller's QCoreApplication still exists.
    SetProfile(nullptr);
    return rc;
}

bool CKeywordToolApp::InitNetwork() {
    return m_netInit();
}

void CKeywordToolApp::InitSettings() {
    SetProfile(std::make_unique<SettingsStore>(CompanyKey()));
}

void CKeywordToolApp::RemoveStaleSaves() {
    std::vector<std::string> names = {kLinkPopCacheFile, kWordFileName, kSiteListFileName};
    for (std::string_view source : {kSourceOverture, kSourceOvertureUk, kSourceLycos, kSourceTeoma})
        names.push_back(CacheFileName(source));
    RemoveStaleTemporaries(DataFolder(), names);
    RemoveStaleListDownloads(DataFolder());
}

std::unique_ptr<CSheet> CKeywordToolApp::BuildMainWindow() {
    return std::make_unique<CSheet>();
}

int CKeywordToolApp::InitInstance(QApplication& app) {
    std::setlocale(LC_ALL, "");
    QGuiApplication::setDesktopFileName(QString::fromStdString(AppId()));
    InitDataFolder();
    // An optional holding 0 still counts as set, so a copy that handed over to another one ends
    // here too.
    if (const std::optional<int> rc = ClaimDataFolder())
        return *rc;
    if (!InitNetwork()) {
        AfxMessageBox(kSocketsInitFailed, MB_OK | MB_ICONSTOP);
        return 1;
    }
    m_bNetInit = true;
    InitSettings();
    ReportFileProblem(Profile().FilePath(), Profile().ProblemText());
    // One copy per data folder runs, so a temporary there is no other copy's save under way.
    RemoveStaleSaves();

    // The window may hide to the tray; the program ends when the window's run ends.
    app.setQuitOnLastWindowClosed(false);
    // What building the window wrote (the first-run flags) goes to disk once it has been
    // painted: the sheet's start finishes then.
    Profile().HoldWritesUntilSync();
    m_pSheet = BuildMainWindow();
    QObject::connect(m_pSheet.get(), &QDialog::finished, &app, [&app] { app.quit(); });
    // A signal takes the same way out as the Quit button, so the window's finished signal ends the
    // loop.
    QuitOnSignals([this] { m_pSheet->OnCommand(ID_EXIT); });
    m_pSheet->show();
    const int rc = app.exec();
    // The window is destroyed before Sync, so settings written while it closes are saved too, as
    // are writes still held if it was never painted.
    m_pSheet.reset();
    Profile().Sync();
    return rc;
}
