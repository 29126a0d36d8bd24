#pragma once
// CPropertySheet: the window of tabs. UI thread only.
//
// Pages are added in order and created lazily the first time their tab is shown. Leaving a tab
// asks its OnKillActive, which may refuse. Commands the sheet does not handle go to the page in
// front. Enter becomes OnOK, Escape and the close box OnCancel, except that while a page is
// busy (CPropertyPage::IsBusy) Escape stops that page's work instead; Ctrl+Tab, Ctrl+Shift+Tab,
// Ctrl+PgDn and Ctrl+PgUp switch tabs from anywhere in the window. A page shown (at start and
// at each switch) gets the keyboard focus in its first field, with the text selected.
#include "platform/page_link.h"

#include <QDialog>

#include <string>
#include <vector>

class CPropertyPage;
class QTabBar;
class QStackedWidget;
class QHBoxLayout;
class QPushButton;

class CPropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit CPropertySheet(const std::string& caption, QWidget* parent = nullptr);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page); // not owned
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_nActive; }
    bool SetActivePage(int index);
    bool SetActivePage(CPropertyPage* page);

    QTabBar* GetTabControl() const { return m_tabs; }
    std::string GetTabText(int index) const;
    void SetTabText(int index, const std::string& text);
    // Adds a button at the right end of the row, left of those added before.
    QPushButton* AddButton(const std::string& text, int nCommand);

    void SetTitle(const std::string& title);
    std::string GetTitle() const;

    virtual bool OnCommand(int id);
    void PostCommand(int id);
    intptr_t SendMessage(const CPageMessage& msg) { return WindowProc(msg); }
    void PostMessage(CPageMessage msg);
    virtual intptr_t WindowProc(const CPageMessage& msg);

    // Ends the run: every page's link closes, every worker is stopped and joined.
    void EndDialog(int result);
    bool IsInitialised() const { return m_bInitialised; }
    // The run is ending: pages keep what they can and ask nothing.
    bool IsEnding() const { return m_bEnded; }
    // What Escape does before it ends the run: stops the work of the page in front when it is
    // busy, else of every busy page. False when no page was busy.
    bool StopBusyWork();

protected:
    // Closes every page's link and stops and joins every worker. Subclasses that own their
    // pages call it in their destructor, before the pages go.
    void Shutdown();
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    void showEvent(QShowEvent* event) override;
    void reject() override;
    void accept() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTabBarChanged(int index);
    void StepTab(int delta);
    void SyncTabBar();
    void ShowActive();
    void FocusFirstField(CPropertyPage* page);

    std::vector<CPropertyPage*> m_pages;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    int m_nActive = -1;
    CPropertyPage* m_pShown = nullptr; // the page whose OnSetActive ran last
    bool m_bSyncingTabs = false;
    bool m_bInitialised = false;
    bool m_bEnded = false;
    bool m_bShutDown = false;
};
