#pragma once
// CKeywordToolApp: start-up. Prepares the platform, opens the settings store, builds the main
// window and runs it until the user quits.
#include <functional>
#include <memory>
#include <optional>

class CSheet;
class CSingleInstance;
class QApplication;
struct CHeadlessCommand;

class CKeywordToolApp {
public:
    // netInit sets up the HTTP client (replaceable so its failure can be shown).
    explicit CKeywordToolApp(std::function<bool()> netInit = {});
    ~CKeywordToolApp();

    // Returns the process exit code.
    int InitInstance(QApplication& app);
    CSheet* MainWindow() const { return m_pSheet.get(); }

    // A display-less command of the command line: data folder and settings, then its function.
    static int RunHeadless(const CHeadlessCommand& command);

    // Steps of start-up, callable one by one by tests.
    // Chooses the data folder for the running executable; false when only the program folder
    // is left (said on stderr).
    static bool InitDataFolder();
    // The exit status when another copy runs on this data folder (0: it was asked to show
    // itself); nothing when this copy goes on.
    std::optional<int> ClaimDataFolder();
    bool InitNetwork();
    static void InitSettings();
    // Removes what killed saves left in the data folder (temporaries of the data files).
    static void RemoveStaleSaves();
    std::unique_ptr<CSheet> BuildMainWindow();

private:
    std::unique_ptr<CSingleInstance> m_instance;
    std::unique_ptr<CSheet> m_pSheet;
    std::function<bool()> m_netInit;
    bool m_bNetInit = false;
};
