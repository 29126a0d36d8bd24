#pragma once
// CLinkPop: the link popularity tab. UI thread only.
//
// Go looks the site up with four engines at once, one worker per engine (or shows what the
// cache holds); each worker fetches its engine's page, reads the counts out of it and hands
// them to the page on the UI thread while it waits. The button reads "Abort!" until the last
// worker has ended. Results go into the cache of recent sites ("LinkPop.lnp", saved when the
// page is destroyed) and the typed addresses into the drop-down history.
#include "linkpop/link_count_rules.h"
#include "linkpop/link_pop_cache.h"
#include "net/lookup_job.h"
#include "platform/property_page.h"
#include "platform/status_text.h"

#include <QMenu>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QProgressBar;
class QPushButton;

class CLinkPop : public CPropertyPage {
    Q_OBJECT
public:
    CLinkPop();
    ~CLinkPop() override;

    bool OnInitDialog() override;
    bool OnKillActive() override;
    void DoDataExchange(CDataExchange& dx) override;
    intptr_t WindowProc(const CPageMessage& msg) override;

    // For tests.
    QComboBox* AddressBox() const;
    QPushButton* GoButton() const;
    QProgressBar* Bar(int engine) const;
    bool IsRunning() const;
    // Escape in the window stops a running lookup as Abort! does.
    bool IsBusy() const override { return IsRunning(); }
    void StopWork() override;
    bool HasJob(int engine) const { return m_pJobs[engine] != nullptr; }
    const CLinkPopCache& Cache() const { return m_cache; }
    // The Details popup while it is open.
    QMenu* OpenMenu() const { return m_pMenu.data(); }
    // The URL a Details command opens for the address in the field.
    std::string DetailsUrl(int engine);

    // Dialog data, in exchange order.
    std::string m_strAddress;
    std::string m_strStatus;
    std::string m_strCounts[kEngineCount];
    int m_nBarRange = 0;
    std::string m_strSite;

private:
    void OnGo();
    void StartLookupFor(const std::string& strSite);
    void Abort();
    void OnWipeCache();
    void OnDetails();
    void OnOpenEngine(int engine);
    void OnStatusText(const std::string& text);
    void OnResult(intptr_t engine, intptr_t countLength, const std::string& text);
    void OnStore(const std::string& strSite);
    void OnShowCached();
    void OnWorkerEnded(CLookupJob& job, const std::vector<LinkCountReport>& reports);
    void SetBar(int engine, int n);
    void LoadHistory();
    void AddToHistory();
    void StoreChartRange();

    std::shared_ptr<CLookupJob> m_pJobs[kEngineCount];
    // The site the running lookup was started for: what Abort reports under.
    std::string m_strRunningSite;
    CLinkPopCache m_cache;
    int m_nHistorySize = 20;
    std::vector<std::string> m_names;
    std::vector<std::string> m_cachedCounts;
    QPointer<QMenu> m_pMenu;
    // The status line and the engines' count fields, which show the lookups' progress texts.
    CStatusText m_statusLine;
    CStatusText m_countLines[kEngineCount];
};
