#pragma once
// CKeywordToolApp: start-up. Prepares the platform, opens the settings store, builds the main
// window and runs it until the user quits.
#include <functional>
#include <memory>

class CSheet;
class QApplication;

class CKeywordToolApp {
public:
    // netInit sets up the HTTP client (replaceable so its failure can be shown).
    explicit CKeywordToolApp(std::function<bool()> netInit = {});
    ~CKeywordToolApp();

    // Returns the process exit code.
    int InitInstance(QApplication& app);
    CSheet* MainWindow() const { return m_pSheet.get(); }

    // Steps of start-up, callable one by one by tests.
    bool InitNetwork();
    static void InitSettings();
    std::unique_ptr<CSheet> BuildMainWindow();

private:
    std::unique_ptr<CSheet> m_pSheet;
    std::function<bool()> m_netInit;
    bool m_bNetInit = false;
};
