#pragma once
// CRanksPage: the "Ranks" tab. Sites typed or pasted are looked up in the top-site lists held
// in ranks.sqlite; Update lists fetches new lists. UI thread only. The database is never read
// here: the lookups, the summary of the lists held, the chart's history and the update run on
// workers of the program's worker set, which never wait on the window; what they find is queued
// to the page through the page's link (CPageLink::Queue) and dropped once the page is gone. One
// read runs at a time; what is asked meanwhile runs after it, the newest sites only.
#include "platform/property_page.h"
#include "ranks/ranks_update.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CRankChartWindow;
struct CRankSeries;
class CRanksModel;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;

inline constexpr const char* kRanksSitesFileName = "ranks-sites.txt";

class CRanksPage : public CPropertyPage {
    Q_OBJECT
public:
    CRanksPage();
    ~CRanksPage() override;

    bool OnInitDialog() override;

    CRanksModel* Model() const { return m_model; }
    QTableView* Results() const { return m_table; }
    bool IsUpdating() const { return m_update != nullptr; }
    // A read of the database (a lookup, the lists held) is running or waiting to.
    bool IsReading() const { return m_read != nullptr; }
    // The chart window once Chart has been pressed; nullptr before.
    CRankChartWindow* Chart() const { return m_chart; }
    // Escape in the window stops an update as Cancel does.
    bool IsBusy() const override { return IsUpdating(); }
    void StopWork() override { OnCancel(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One update in flight; the worker holds it too, so a stop set from here reaches it.
    struct CUpdateState {
        std::atomic<bool> stop{false};
    };
    // One read of the database in flight, the same way.
    struct CReadState {
        std::atomic<bool> stop{false};
    };
    // What a read is for: the summary of the lists held, the figures of the sites, or both.
    struct CReadRequest {
        bool held = false;
        bool lookup = false;
        std::string sites; // as typed
        bool tell = true;  // the lookup's line goes to the message line
        std::string note;  // said below that line (a save that failed)
    };
    struct CReadResult;

    void BuildControls();
    QPushButton* AddButton(const char* text, const char* name, void (CRanksPage::*handler)());

    void OnGo();
    void OnUpdateLists();
    void OnCancel();
    void OnCopy();
    void OnCopyAll();
    void OnExportCsv();
    void OnOpenSite();
    void OnChart();
    void ShowChart(std::vector<CRankSeries> series, const std::string& error);
    void OnDownloadSize(const std::shared_ptr<CUpdateState>& state, CUpdateConfig config,
                        const CDownloadSize& size);
    void StartUpdate(const std::shared_ptr<CUpdateState>& state, const CUpdateConfig& config);
    void EndUpdate();
    void OnUpdateProgress(const std::shared_ptr<CUpdateState>& state, const CUpdateProgress& p);
    void OnListDone(const std::shared_ptr<CUpdateState>& state, const CListOutcome& o);
    void OnUpdateDone(const std::shared_ptr<CUpdateState>& state,
                      const std::vector<CListOutcome>& outcomes);

    void LoadSavedSites(CReadRequest& first);
    void Read(CReadRequest request);
    void StartRead(CReadRequest request);
    void OnRead(const std::shared_ptr<CReadState>& state, const CReadRequest& request,
                CReadResult& result);
    // On the worker: the store opened and read as asked (or why not).
    static CReadResult ReadStore(const std::string& path, const CReadRequest& request,
                                 const std::atomic<bool>& stop);
    void ShowHeldLists();
    void FitColumns();
    void SetStatus(const std::string& text);
    std::string SitesText() const;
    std::string RowsText(const std::vector<int>& rows, bool header) const;
    std::vector<int> SelectedRows() const;

    std::shared_ptr<CUpdateState> m_update;
    std::shared_ptr<CReadState> m_read;
    std::optional<CReadRequest> m_nextRead; // asked for while m_read runs
    std::string m_doneLines;                // the outcome of each list the update has finished
    CRanksModel* m_model = nullptr;
    QLabel* m_sitesLabel = nullptr;
    QPlainTextEdit* m_sites = nullptr;
    QPushButton* m_go = nullptr;
    QPushButton* m_updateLists = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_held = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QTableView* m_table = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_copyAll = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_openSite = nullptr;
    QPushButton* m_chartButton = nullptr;
    CRankChartWindow* m_chart = nullptr;
    std::shared_ptr<std::atomic<bool>> m_chartStop; // the newest chart read's
    uint64_t m_chartTicket = 0;                     // which chart read is the newest
};
