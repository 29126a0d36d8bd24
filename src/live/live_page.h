#pragma once
// CLivePage: the "Live" tab. UI thread only.
//
// Go asks today's suggestion services for the seed and its expansions (CLiveRun on worker
// threads of the program's worker set); its reports are queued to the page through the page's
// link (a worker never waits for the window) and answers are merged into one list in batches.
// The same button aborts: rows already in stay, nothing later is added, and the list is
// compared with the previous run on the queries both asked. Every run and answer
// is kept in "live.sqlite" in the data folder (when it can be used), which also serves answers
// younger than a day unless Refresh is on; the history is opened, read and written on the
// run's workers only, so a locked file never stalls the window.
//
// Keyboard: every button has a mnemonic, Ctrl+F goes to the filter, the list's menu (Alt+M,
// or the context menu) sorts by any column, and Back (Alt+B, Alt+Left) returns to the lists
// shown before a new run or a past run opened replaced them (the last kLiveBackLists of this
// program run).
#include "live/live_model.h"
#include "live/live_run.h"
#include "live/live_session.h"
#include "platform/property_page.h"

#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CLiveHistory;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CLiveMapView;
class QPlainTextEdit;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

// The controls' object names (tests and the window test find them by these). The source check
// boxes are "liveSource_" followed by the source's key.
namespace LiveNames {
inline constexpr char kSeed[] = "liveSeed";
inline constexpr char kGo[] = "liveGo";
inline constexpr char kBack[] = "liveBack";
inline constexpr char kMenu[] = "liveMenu";
inline constexpr char kSourcePrefix[] = "liveSource_";
inline constexpr char kExpansion[] = "liveExpansion";
inline constexpr char kSecondLevel[] = "liveSecondLevel";
inline constexpr char kLanguage[] = "liveLanguage";
inline constexpr char kCountry[] = "liveCountry";
inline constexpr char kRefresh[] = "liveRefresh";
inline constexpr char kFilter[] = "liveFilter";
inline constexpr char kProgress[] = "liveProgress";
inline constexpr char kProgressText[] = "liveProgressText";
inline constexpr char kPlanned[] = "livePlanned";
inline constexpr char kList[] = "liveList";
inline constexpr char kSummary[] = "liveSummary";
inline constexpr char kShowGone[] = "liveShowGone";
inline constexpr char kMessages[] = "liveMessages";
inline constexpr char kView[] = "liveView";
inline constexpr char kGroups[] = "liveGroups";
inline constexpr char kMap[] = "liveMap";
inline constexpr char kRuns[] = "liveRuns";
} // namespace LiveNames

inline constexpr char kLiveGoText[] = "&Go!";
inline constexpr char kLiveAbortText[] = "&Abort!";
inline constexpr size_t kLiveBackLists = 10;

class CLivePage : public CPropertyPage {
    Q_OBJECT
public:
    CLivePage();
    ~CLivePage() override;

    bool OnInitDialog() override;
    bool OnKillActive() override;
    // The list is the point of the tab: the page asks for all the room the sheet gives it
    // rather than keeping its dialog size.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

public:
    // A run goes; StopWork aborts it (rows already in stay).
    bool IsBusy() const override { return IsRunning(); }
    void StopWork() override;
    // For the actions and tests.
    bool IsRunning() const { return m_pRun != nullptr; }
    CLiveModel& Model() { return *m_pModel; }
    CLiveFilterProxy& Proxy() { return *m_pProxy; }
    QTableView* List() const { return m_pList; }
    QMenu* OpenMenu() const { return m_pMenu.data(); }
    const std::vector<CLiveSource>& Sources() const { return m_sources; }
    std::string Messages() const;
    std::string SummaryText() const;
    std::string ProgressText() const;
    std::string PlannedText() const;
    bool CanGoBack() const { return !m_backLists.empty(); }
    // The views of the list: 0 the flat list, 1 its groups, 2 the map.
    void ShowView(int view);
    QStandardItemModel& GroupsModel() { return *m_pGroupsModel; }
    CLiveMapView* MapView() const { return m_pMapView; }
    // The shown list's run, and the past runs of its seed as last listed (newest first).
    int64_t ShownRunId() const { return m_result.runId; }
    const std::vector<CLiveRunInfo>& PastRuns() const { return m_pastRuns; }
    // Off the window's thread: the past runs of the seed in the box are listed; a past run is
    // opened from the history alone; two runs are compared (a line says what changed).
    void ListPastRuns();
    void OpenPastRun(int64_t runId);
    void ComparePastRuns(int64_t a, int64_t b);
    bool SaveMap(const std::string& path);
    void CopyMap();
    // The keywords of the selected rows (view order), or of every row shown.
    std::vector<std::string> SelectedKeywords() const;
    std::vector<std::string> ShownKeywords() const;
    // Writes the rows shown (in view order) as CSV, or as a workbook with the groups; false
    // (and says why) on failure.
    bool ExportCsv(const std::string& path);
    bool ExportXlsx(const std::string& path);

public slots:
    // The list's menu.
    void CopySelection();
    void CopyAll();
    // The selected rows' visible columns, tab-separated, under a row of the headings.
    void CopyRowsWithHeadings();
    // The list shown before the current one (a run going is stopped first).
    void GoBack();
    void CopySelectionToKpad();
    void CopyAllToKpad();
    void AskAndExportCsv();
    void AskAndExportXlsx();
    // The first selected keyword searched on the "Open in" site of that index.
    void OpenIn(size_t site);

private:
    friend class CLivePageSink;
    void BuildControls();
    void LoadSettings();
    void SaveSettings();
    void OnGo();
    void StartRun(const std::string& seed);
    void EndRun(bool aborted);
    bool Ask(QMessageBox::Icon icon, const std::string& text, bool yesNo);
    void CopyToKpad(const std::vector<std::string>& words);
    void OnBegun(int nRun, const CLiveBegun& begun);
    void OnAnswer(int nRun, const CLiveAnswer& answer);
    void OnLine(int nRun, const std::string& line);
    void OnProgress(int nRun, const CLiveProgress& progress);
    void OnSourceStatus(int nRun, const CLiveSourceStatus& status);
    void ShowMessages();
    void OnResult(int nRun, const CLiveResult& result);
    void ShowResult(const CLiveResult& result);
    // The list shown goes onto the lists Back returns to (when it has rows).
    void KeepShownList();
    void UpdateViews();
    void ShowRunsMenu();
    // Runs work that reads the history on a worker; done runs on the window's thread later.
    void WithStore(std::function<std::function<void()>(CLiveStore&)> work);
    void OnDemandProgress(int nRun, size_t done, size_t planned);
    void AddLine(const std::string& line);
    void FlushAnswers();
    void UpdateSummary();
    void UpdatePlanned();
    void OnListDoubleClicked(const QModelIndex& index);
    void ShowMenu(const QPoint& globalPos);
    std::string SettingsKey() const;
    std::vector<size_t> ChosenSources() const;
    void FillSeedBox(const std::vector<std::string>& entries);
    void AddToHistory(const std::string& seed);
    std::vector<std::string> LoadHistory() const;

    std::vector<CLiveSource> m_sources;
    std::vector<CLiveSource> m_openSites;
    std::shared_ptr<CLiveHistory> m_pHistory;
    std::shared_ptr<CLiveSession> m_pRun;
    // Of the list shown when its run finished (groups, map, workbook, the comparison's note) or
    // was stopped (its comparison alone); empty while a run goes and after a stopped run that
    // had nothing to compare with.
    CLiveResult m_result;
    bool m_bResultShown = false;
    std::vector<CLiveRunInfo> m_pastRuns;
    QStackedWidget* m_pViews = nullptr;
    QComboBox* m_pView = nullptr;
    QTreeView* m_pGroups = nullptr;
    QStandardItemModel* m_pGroupsModel = nullptr;
    CLiveMapView* m_pMapView = nullptr;
    QPushButton* m_pRuns = nullptr;
    int m_nRun = 0; // the run the page listens to; reports of earlier runs are dropped
    std::time_t m_previousStarted = 0;
    bool m_bHasPrevious = false;
    // Of the run going: its record, the run it is compared with and the answers in its list,
    // so that a stop compares only what both runs asked.
    int64_t m_nRunId = 0;
    std::optional<CLiveStoredRun> m_previousRun;
    std::vector<CLiveStoredQuery> m_runAnswers;
    // The lists a new run replaced, the latest last, for Back.
    struct CShownList {
        std::string seed;
        CLiveMerge merge;
        bool hasPrevious = false;
        std::time_t previousStarted = 0;
        std::string progress, planned;
        std::optional<CLiveResult> result; // when the list is a finished run's
    };
    std::deque<CShownList> m_backLists;
    std::string m_strListSeed; // the seed of the list shown
    CLiveProgress m_lastProgress;
    size_t m_nBudget = 0;
    // The message box: a line per source of the run that has something to say (in the order
    // of the sources), after the other lines.
    std::vector<std::string> m_statusLines;
    std::deque<std::string> m_lines;

    CLiveModel* m_pModel = nullptr;
    CLiveFilterProxy* m_pProxy = nullptr;
    QComboBox* m_pSeed = nullptr;
    QPushButton* m_pGo = nullptr;
    QPushButton* m_pBack = nullptr;
    std::vector<QCheckBox*> m_sourceChecks;
    QComboBox* m_pExpansion = nullptr;
    QCheckBox* m_pSecond = nullptr;
    QLineEdit* m_pLang = nullptr;
    QLineEdit* m_pCountry = nullptr;
    QCheckBox* m_pRefresh = nullptr;
    QLineEdit* m_pFilter = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pProgressText = nullptr;
    QLabel* m_pPlanned = nullptr;
    QTableView* m_pList = nullptr;
    QLabel* m_pSummary = nullptr;
    QCheckBox* m_pShowGone = nullptr;
    QPlainTextEdit* m_pMessages = nullptr;
    QPointer<QMenu> m_pMenu;
    // Answers wait here a moment so a fast run inserts rows in few large batches.
    std::vector<CLiveModel::CAnswer> m_pending;
    QTimer* m_pFlushTimer = nullptr;
};
