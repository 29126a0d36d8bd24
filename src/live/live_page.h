#pragma once
// CLivePage: the "Live" tab. UI thread only.
//
// Go asks today's suggestion services for the seed and its expansions (CLiveRun on worker
// threads of the program's worker set); answers come back through the page's link and are
// merged into one list as they arrive. The same button aborts: rows already in stay, nothing
// later is added. Every run and answer is kept in "live.sqlite" in the data folder (when it
// can be used), which also serves answers younger than a day unless Refresh is on.
#include "live/live_model.h"
#include "live/live_run.h"
#include "platform/property_page.h"

#include <QMenu>
#include <QPointer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class CLiveStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

// Control ids (objectName = id).
inline constexpr int IDC_LIVE_GO = 1001; // the sheet's Enter posts this
inline constexpr int IDC_LIVE_SEED = 2001;
inline constexpr int IDC_LIVE_SOURCE_FIRST = 2010; // one check box per source, in order
inline constexpr int IDC_LIVE_EXPANSION = 2050;
inline constexpr int IDC_LIVE_SECOND_LEVEL = 2051;
inline constexpr int IDC_LIVE_LANG = 2052;
inline constexpr int IDC_LIVE_COUNTRY = 2053;
inline constexpr int IDC_LIVE_REFRESH = 2054;
inline constexpr int IDC_LIVE_FILTER = 2055;
inline constexpr int IDC_LIVE_PROGRESS = 2056;
inline constexpr int IDC_LIVE_PROGRESS_TEXT = 2057;
inline constexpr int IDC_LIVE_LIST = 2058;
inline constexpr int IDC_LIVE_SUMMARY = 2059;
inline constexpr int IDC_LIVE_SHOW_GONE = 2060;
inline constexpr int IDC_LIVE_MESSAGES = 2061;
inline constexpr int IDC_LIVE_MENU = 2062;
inline constexpr int IDC_LIVE_PLANNED = 2063;

// Menu commands of the list.
enum : int {
    ID_LIVE_COPY = 2101,
    ID_LIVE_COPY_ALL,
    ID_LIVE_COPY_KPAD,
    ID_LIVE_COPY_ALL_KPAD,
    ID_LIVE_EXPORT_CSV,
    ID_LIVE_OPEN_FIRST = 2120, // + index of the "Open in" site
};

inline constexpr char kLiveGoText[] = "Go!";
inline constexpr char kLiveAbortText[] = "Abort!";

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
    std::shared_ptr<CLiveStore> Store() const { return m_pStore; }
    // The keywords of the selected rows (view order), or of every row shown.
    std::vector<std::string> SelectedKeywords() const;
    std::vector<std::string> ShownKeywords() const;
    // Writes the rows shown (in view order) as CSV; false (and says why) on failure.
    bool ExportCsv(const std::string& path);
    void RunCommand(int id);

private:
    friend class CLivePageSink;
    void BuildControls();
    void LoadSettings();
    void SaveSettings();
    void OnGo();
    void StartRun(const std::string& seed);
    void EndRun(bool aborted);
    void OnAnswer(int nRun, const CLiveAnswer& answer);
    void OnLine(int nRun, const std::string& line);
    void OnProgress(int nRun, const CLiveProgress& progress);
    void OnFinished(int nRun);
    void AddLine(const std::string& line);
    void FlushAnswers();
    void UpdateSummary();
    void UpdatePlanned();
    void OnListDoubleClicked(const QModelIndex& index);
    void ShowMenu(const QPoint& globalPos);
    void OpenStore();
    void CheckStore();
    std::string SettingsKey() const;
    std::vector<size_t> ChosenSources() const;
    void FillSeedBox(const std::vector<std::string>& entries);
    void AddToHistory(const std::string& seed);
    std::vector<std::string> LoadHistory() const;

    std::vector<CLiveSource> m_sources;
    std::vector<CLiveSource> m_openSites;
    std::shared_ptr<CLiveStore> m_pStore;
    bool m_bStoreTried = false;
    std::shared_ptr<CLiveRun> m_pRun;
    std::vector<unsigned> m_runSources; // run's source index -> index in m_sources
    int m_nRun = 0; // the run the page listens to; answers of earlier runs are dropped
    int64_t m_nRunId = 0;
    std::string m_strRunSeed, m_strRunSettings;
    std::time_t m_previousStarted = 0;
    bool m_bHasPrevious = false;

    CLiveModel* m_pModel = nullptr;
    CLiveFilterProxy* m_pProxy = nullptr;
    QComboBox* m_pSeed = nullptr;
    QPushButton* m_pGo = nullptr;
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
    std::chrono::steady_clock::time_point m_lastSort;
};
