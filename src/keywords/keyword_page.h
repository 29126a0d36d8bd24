#pragma once
// CKeywordPage: a keyword suggestion tab. UI thread only.
//
// The main window builds one per source and names it with SetSourceName before the tab is
// shown; the name selects the query rules, the cache file "<name>.sfk" and the history
// section. Go starts a lookup in a worker thread (or shows the cached rows); while it runs
// the same button aborts it. The OPTIONS menu commands (from "&Menu" or, through the main
// window, from the list's right click) are handled here.
#include "controls/link_label.h"
#include "keywords/keyword_worker.h"
#include "keywords/suggestion_cache.h"
#include "platform/property_page.h"
#include "platform/status_text.h"

#include <QMenu>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBigList;
class QComboBox;
class QPushButton;

inline constexpr const char kKeywordHint[] =
    "Double clicking an entry in the list will look up that entry.";

class CKeywordPage : public CPropertyPage {
    Q_OBJECT
public:
    CKeywordPage();
    ~CKeywordPage() override;

    void SetSourceName(const std::string& name) { m_strSourceName = name; }
    const std::string& SourceName() const { return m_strSourceName; }
    // Looks up the entry selected in the result list.
    void LookUpSelected();

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void DoDataExchange(CDataExchange& dx) override;
    intptr_t WindowProc(const CPageMessage& msg) override;

    std::string NoSuggestionsText() const;
    std::string ToolDownText() const;
    // Asked each time the tool-down text is shown; a text it gives is shown once in a box, after
    // the tool-down text as its second paragraph (the main window points to today's services).
    void SetToolDownNote(std::function<std::string()> note) { m_toolDownNote = std::move(note); }

    // For the actions and for tests.
    CBigList* List() const { return m_pList; }
    QComboBox* SeedBox() const;
    QPushButton* GoButton() const;
    const CSuggestionCache& Cache() const { return m_cache; }
    bool IsRunning() const;
    // Escape in the window stops a running lookup as Abort! does.
    bool IsBusy() const override { return IsRunning(); }
    void StopWork() override;
    // The "&Menu" popup while it is open.
    QMenu* OpenMenu() const { return m_pMenu.data(); }
    CLinkLabel& TipsLink() { return m_tips; }

    // Dialog data.
    std::string m_strSeed;
    std::string m_strStatus;
    std::string m_strShownKeyword;
    std::string m_strTitle;
    int m_nUseLocal = 0;
    int m_nUk = 0;

    // The result arrays of the last lookup (written only on the UI thread).
    std::vector<std::string> m_words;
    std::vector<std::string> m_counts;

protected:
    QWidget* CreateControl(const DlgItem& item, QWidget* parent) override;

private:
    void OnGo();
    void OnMenu();
    void OnWipeCache();
    void OnSeedChosen();
    void OnResultsReady(const std::string& strSeed);
    void OnNoSuggestions(const std::string& strSeed);
    void OnToolDown();
    void OnShowCached();
    void OnLookupEnded(CLookupJob& job, CKeywordReport& report);
    void StartWorker(const std::string& strSeed);
    void LoadHistory();
    void AddToHistory();
    void FillSeedBox(const std::vector<std::string>& entries);

    std::string m_strSourceName;
    std::shared_ptr<CLookupJob> m_pJob;
    CSuggestionCache m_cache;
    CBigList* m_pList = nullptr;
    QPointer<QMenu> m_pMenu;
    CLinkLabel m_tips;
    CStatusText m_statusLine;
    std::string m_strFailure; // what the failed fetch said, for the tool-down text
    std::function<std::string()> m_toolDownNote;
};
