#pragma once
// CSheet: the program's window of tabs. UI thread only.
#include "app/context_menu_key.h"
#include "app/info.h"
#include "app/system_tray.h"
#include "keywords/keyword_page.h"
#include "kpad/my_words.h"
#include "linkpop/link_pop.h"
#include "live/live_page.h"
#include "pages/about.h"
#include "pages/srch_cfg.h"
#include "platform/property_sheet.h"
#include "ranks/ranks_page.h"
#include "sitepop/ved_ere_page.h"

#include <QIcon>

// Said once per run, after the first "tool seems to be down" of a keyword tab.
inline constexpr char kLiveTabNote[] =
    "If it stays down: today's suggestion services answer on the Live tab.";

class CSheet : public CPropertySheet {
    Q_OBJECT
public:
    explicit CSheet(QWidget* parent = nullptr);
    ~CSheet() override;

    bool OnCommand(int id) override;
    intptr_t WindowProc(const CPageMessage& msg) override;

    // The pages, as the window owns them (in construction order).
    CInfo m_help;
    CKeywordPage m_overture;
    CKeywordPage m_lycos;
    CKeywordPage m_teoma;
    CKeywordPage m_overtureUk;
    CSrchCfg m_options;
    CMyWords m_kpad;
    CAbout m_about;
    CLinkPop m_linkPop;
    CVedErePage m_sitePop;
    // Beyond the original tabs: today's services.
    CLivePage m_live;
    CRanksPage m_ranks;
    QIcon m_icon;

    CSystemTray& Tray() { return m_tray; }
    // The tab's name in the settings ("Ov.UK", "Link Pop"...); empty for a page not of this window.
    std::string PageName(const CPropertyPage* page) const;
    bool IsLookupPage(const CPropertyPage* page) const;
    CKeywordPage* ActiveKeywordPage() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What start-up does once the window is on screen: icon, tray, "Minimize".
    void FinishStart();
    void OnMinimizeToTray();
    void OnShow();
    void OnExit();
    void OnHelpFile();
    void RelayWordToPad(const std::string& word);
    // Size, place and tab of the last run ([Window]), and keeping them when the run ends.
    void RestoreWindow();
    void SaveWindow();

    CSystemTray m_tray;
    // Shift+F10 as the Menu key, anywhere in the program.
    CContextMenuKey m_menuKey;
    bool m_bTrayCreated = false;
    bool m_bStartFinishing = false;
    bool m_bStartFinished = false;
    // The historic tabs' services are gone: the first "tool seems to be down" of a run says
    // where today's answer.
    bool m_bLiveNoteGiven = false;
};
