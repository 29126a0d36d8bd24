#pragma once
// CKeywordToolApp: start-up. Prepares the platform, opens the settings store, builds the main
// window and runs it until the user quits.
#include <memory>

class CSheet;
class QApplication;

class CKeywordToolApp {
public:
    CKeywordToolApp();
    ~CKeywordToolApp();

    // Returns the process exit code.
    int InitInstance(QApplication& app);
    CSheet* MainWindow() const { return m_pSheet.get(); }

    // Steps of start-up, callable one by one by tests.
    static bool InitNetwork();
    static void InitSettings();
    std::unique_ptr<CSheet> BuildMainWindow();

private:
    std::unique_ptr<CSheet> m_pSheet;
    bool m_bNetInit = false;
};
