#include "live/live_page.h"

#include "common/data_file.h"
#include "common/received_text.h"
#include "common/text.h"
#include "controls/launch_url.h"
#include "live/live_csv.h"
#include "live/live_expansion.h"
#include "live/live_map.h"
#include "live/live_map_view.h"
#include "live/live_settings.h"
#include "live/live_spark_delegate.h"
#include "live/live_store.h"
#include "live/live_xlsx.h"
#include "net/messages.h"
#include "platform/clipboard.h"
#include "platform/data_folder.h"
#include "platform/prompter.h"
#include "platform/property_sheet.h"
#include "platform/settings_store.h"
#include "platform/text_conv.h"
#include "platform/web_client.h"
#include "platform/worker_set.h"
#include "resources/dialog_200.h"
#include "resources/endpoints.h"
#include "resources/strings.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>

namespace {

constexpr char kSection[] = "Live";
// These apply where the profile has no value. UpdatePlanned and StartRun read the budget with the
// same default, so the number announced agrees with the one the run gets.
constexpr int kDefaultBudget = 300;
constexpr int kDefaultIntervalMs = 750;
constexpr int kDefaultTimeoutMs = 10000;

constexpr std::pair<ELiveExpansion, const char*> kExpansions[] = {
    {ELiveExpansion::Seed, "Seed only"},      {ELiveExpansion::AZ, "A-Z and 0-9"},
    {ELiveExpansion::Questions, "Questions"}, {ELiveExpansion::Prepositions, "Prepositions"},
    {ELiveExpansion::All, "All of these"},
};

template <class W> W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

std::string TimeText(std::time_t t) {
    return ToLocal(QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

// The name (a service's, from the endpoints) with a mnemonic on its first letter that no
// other control of the tab, nor the window's own buttons, has taken.
QString WithMnemonic(const std::string& name, QString& used) {
    QString text = FromLocal(name);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i].toLower();
        if (c.isLetterOrNumber() && !used.contains(c)) {
            used += c;
            text.insert(i, QLatin1Char('&'));
            break;
        }
    }
    return text;
}

// Messages kept besides the sources' lines; older ones go.
constexpr size_t kMaxLines = 200;

// Each word ends with a line break, the last one too; an empty list gives an empty text.
std::string JoinLines(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) {
        text += w;
        text += "\r\n";
    }
    return text;
}

} // namespace

// Queues a run's reports to the page, in order, without waiting for the window. Each carries
// its run's number: the page drops those of a run it no longer listens to.
class CLivePageSink : public ILiveSessionSink {
public:
    CLivePageSink(std::shared_ptr<CPageLink> link, CLivePage* page, int nRun)
        : m_link(std::move(link)), m_page(page), m_nRun(nRun) {}
    void OnBegun(const CLiveBegun& b) override {
        Queue([b](CLivePage& page, int nRun) { page.OnBegun(nRun, b); });
    }
    void OnAnswer(const CLiveAnswer& a) override {
        Queue([a](CLivePage& page, int nRun) { page.OnAnswer(nRun, a); });
    }
    void OnLine(const std::string& line) override {
        Queue([line](CLivePage& page, int nRun) { page.OnLine(nRun, line); });
    }
    void OnProgress(const CLiveProgress& p) override {
        Queue([p](CLivePage& page, int nRun) { page.OnProgress(nRun, p); });
    }
    void OnSourceStatus(const CLiveSourceStatus& st) override {
        Queue([st](CLivePage& page, int nRun) { page.OnSourceStatus(nRun, st); });
    }
    void OnDemandProgress(size_t done, size_t planned) override {
        Queue([done, planned](CLivePage& page, int nRun) {
            page.OnDemandProgress(nRun, done, planned);
        });
    }
    void OnResult(const CLiveResult& r) override {
        Queue([r](CLivePage& page, int nRun) { page.OnResult(nRun, r); });
    }

private:
    // The page is reached only inside the queued call, which runs nothing once its window
    // (and the link with it) is gone.
    template <class F> void Queue(F report) {
        m_link->Queue(
            [page = m_page, nRun = m_nRun, report = std::move(report)] { report(*page, nRun); });
    }
    std::shared_ptr<CPageLink> m_link;
    CLivePage* m_page;
    int m_nRun;
};

CLivePage::CLivePage() : CPropertyPage(DialogTemplate200()) {
    // The sheet turns Enter into the Go command of the lookup tab in front. The filter applies
    // as it is typed: Enter there must not abort a run (nor start one) while the user narrows
    // the list.
    MapCommand(IDC_GO, [this] {
        if (!(m_pFilter && window()->focusWidget() == m_pFilter))
            OnGo();
    });
}

CLivePage::~CLivePage() {
    // Workers may still hold the run: stop them (the run records its end itself) and let the
    // closed link drop their reports.
    if (m_pRun)
        m_pRun->Abort();
    // The sinks keep a plain pointer to the page, so the link must be closed before the page is
    // gone: a report let through later would reach a destroyed object.
    CloseLink();
}

void CLivePage::StopWork() {
    if (IsRunning()) {
        EndRun(true);
        AddLine("Aborted: the rows that arrived are kept.");
    }
}

bool CLivePage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    const CEndpoints& ep = Endpoints();
    m_sources = LiveSources(EndpointSection(ep, "live"));
    m_openSites = LiveOpenSites(EndpointSection(ep, "live_open"));
    // Opened by the first run, on its worker.
    m_pHistory = std::make_shared<CLiveHistory>(DataFolder() + kLiveDatabaseName);
    BuildControls();
    LoadSettings();
    UpdatePlanned();
    UpdateSummary();
    // The last run is shown again, read on a worker; a history not made yet stays unmade.
    const std::string path = DataFolder() + kLiveDatabaseName;
    WithStore([this, path](CLiveStore& store) -> std::function<void()> {
        CFound<std::vector<CLiveRunInfo>> last = store.Runs(std::string(), 1);
        if (!last || last->empty())
            return {};
        CFound<CLiveResult> r = LoadLiveRun(store, last->front().id, m_sources);
        if (!r)
            return {};
        const std::string seed = last->front().seed;
        return [this, result = std::move(*r), seed] {
            if (IsRunning() || !m_pModel->Merge().Rows().empty())
                return;
            m_strListSeed = seed;
            ShowResult(result);
        };
    });
    return true;
}

void CLivePage::WithStore(std::function<std::function<void()>(CLiveStore&)> work) {
    std::shared_ptr<CLiveHistory> history = m_pHistory;
    std::shared_ptr<CPageLink> link = GetLink();
    const std::string path = DataFolder() + kLiveDatabaseName;
    AppWorkers().Start(
        [history, link, path, work = std::move(work)] {
            struct stat st {};
            // Only a history that exists is read: looking never makes one.
            if (lstat(path.c_str(), &st) != 0)
                return;
            std::shared_ptr<CLiveStore> store = history->Store();
            if (!store)
                return;
            std::function<void()> done = work(*store);
            if (done)
                link->Queue(std::move(done));
        },
        [] {});
}

void CLivePage::ShowResult(const CLiveResult& result) {
    m_result = result;
    m_bResultShown = true;
    m_bHasPrevious = result.hasPrevious;
    m_previousStarted = result.previousStarted;
    m_pModel->LoadResult(result);
    UpdateViews();
    UpdateSummary();
}

void CLivePage::UpdateViews() {
    m_pGroupsModel->clear();
    std::map<std::string, QStandardItem*> items;
    for (const auto& [name, count] : m_result.groups) {
        auto* item = new QStandardItem(FromLocal(name + " (" + std::to_string(count) + ")"));
        m_pGroupsModel->appendRow(item);
        items[name] = item;
    }
    for (size_t i = 0; i < m_result.rows.size() && i < m_result.insight.size(); ++i)
        if (const auto it = items.find(m_result.insight[i].group); it != items.end())
            it->second->appendRow(new QStandardItem(FromLocal(m_result.rows[i].keyword)));
    std::string seed = m_strListSeed;
    std::replace(seed.begin(), seed.end(), '\n', ' ');
    m_pMapView->SetLayout(LayOutLiveMap(seed, LiveMapGroupsOf(m_result)));
}

void CLivePage::ShowView(int view) {
    if (view < 0 || view >= m_pViews->count())
        return;
    if (m_pView->currentIndex() != view)
        m_pView->setCurrentIndex(view);
    m_pViews->setCurrentIndex(view);
    if (view == 1)
        m_pGroups->expandAll();
}

void CLivePage::ListPastRuns() {
    const std::string key = LiveSeedKey(LiveSeedsOfText(ToLocal(m_pSeed->currentText())));
    WithStore([this, key](CLiveStore& store) -> std::function<void()> {
        CFound<std::vector<CLiveRunInfo>> runs = store.Runs(key);
        if (runs.Failed())
            return [this, line = runs.Error()] { AddLine(line); };
        return [this, runs = runs ? *runs : std::vector<CLiveRunInfo>()] {
            m_pastRuns = runs;
            ShowRunsMenu();
        };
    });
}

void CLivePage::ShowRunsMenu() {
    if (!m_pRuns || !isVisible())
        return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_pastRuns.empty())
        menu->addAction(QStringLiteral("No past runs of this seed"))->setEnabled(false);
    QMenu* compare = nullptr;
    for (const CLiveRunInfo& r : m_pastRuns) {
        const std::string text = TimeText(r.started) + "  " + std::to_string(r.keywords) +
                                 " keywords, " + std::to_string(r.answered) + " of " +
                                 std::to_string(r.queries) + " answered" +
                                 (r.aborted ? ", stopped" : "");
        const int64_t id = r.id;
        menu->addAction(FromLocal(text), this, [this, id] { OpenPastRun(id); });
        if (m_result.runId != 0 && id != m_result.runId) {
            if (!compare)
                compare = new QMenu(QStringLiteral("&Compare the list shown with"), menu);
            compare->addAction(FromLocal(TimeText(r.started)), this,
                               [this, id] { ComparePastRuns(m_result.runId, id); });
        }
    }
    if (compare) {
        menu->addSeparator();
        menu->addMenu(compare);
    }
    m_pMenu = menu;
    menu->popup(m_pRuns->mapToGlobal(QPoint(0, m_pRuns->height())));
}

void CLivePage::OpenPastRun(int64_t runId) {
    if (IsRunning())
        return;
    const std::vector<CLiveSource> sources = m_sources;
    WithStore([this, runId, sources](CLiveStore& store) -> std::function<void()> {
        CFound<CLiveResult> r = LoadLiveRun(store, runId, sources);
        if (r.Failed())
            return [this, line = r.Error()] { AddLine(line); };
        if (!r)
            return {};
        return [this, result = std::move(*r)] {
            if (IsRunning())
                return;
            // The list it replaces stays reachable by Back, as when a run replaces it; the run
            // shown already replaces nothing.
            if (!(m_bResultShown && m_result.runId == result.runId))
                KeepShownList();
            m_strListSeed = result.seed;
            ShowResult(result);
            m_pBack->setEnabled(CanGoBack());
        };
    });
}

void CLivePage::ComparePastRuns(int64_t a, int64_t b) {
    WithStore([this, a, b](CLiveStore& store) -> std::function<void()> {
        CFound<CLiveChange> ch = CompareStoredRuns(store, a, b);
        if (!ch)
            return [this, line = ch.Error()] {
                if (!line.empty())
                    AddLine(line);
            };
        std::time_t older = 0, newer = 0;
        if (CFound<std::vector<CLiveRunInfo>> runs = store.Runs(std::string(), SIZE_MAX))
            for (const CLiveRunInfo& r : *runs) {
                if (r.id == std::min(a, b))
                    older = r.started;
                if (r.id == std::max(a, b))
                    newer = r.started;
            }
        std::string line = "From " + TimeText(older) + " to " + TimeText(newer) + ": " +
                           std::to_string(ch->added.size()) + " new, " +
                           std::to_string(ch->gone.size()) + " gone";
        if (ch->partial)
            line += " (" + LiveChangeNote(*ch) + ")";
        return [this, line] { AddLine(line); };
    });
}

bool CLivePage::SaveMap(const std::string& path) {
    std::string why;
    if (!SaveLiveMap(path, m_pMapView->Layout(), palette(), QSize(1200, 1200), why)) {
        Ask(QMessageBox::Warning, "The map could not be saved: " + why, false);
        return false;
    }
    AddLine("Saved the map to " + path);
    return true;
}

void CLivePage::CopyMap() {
    QGuiApplication::clipboard()->setImage(m_pMapView->Picture(QSize(1200, 1200)));
}

// Asks for the room the holder has, but not less than the page's own minimum in either direction:
// a holder of 400 x 200 and a minimum of 500 x 150 give 500 x 200.
QSize CLivePage::sizeHint() const {
    const QWidget* holder = parentWidget();
    if (!holder)
        return CPropertyPage::sizeHint();
    return holder->contentsRect().size().expandedTo(minimumSize());
}

bool CLivePage::event(QEvent* e) {
    // Follow the widget the sheet puts the page in, so its size becomes the page's.
    if (e->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    else if (e->type() == QEvent::ParentChange && parentWidget()) {
        // ParentAboutToChange still sees the old parent and ParentChange the new one, so the event
        // filter moves along with the page. updateGeometry makes the layout ask for sizeHint
        // again, which now reads the new holder.
        parentWidget()->installEventFilter(this);
        updateGeometry();
    }
    return CPropertyPage::event(e);
}

bool CLivePage::eventFilter(QObject* watched, QEvent* e) {
    // The resize is only noted here; whether the event goes on to the holder is left to the base
    // class.
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        updateGeometry();
    return CPropertyPage::eventFilter(watched, e);
}

bool CLivePage::OnKillActive() {
    // Leaving the tab saves the choices even when no run was started with them; OnGo saves them as
    // well.
    SaveSettings();
    return CPropertyPage::OnKillActive();
}

void CLivePage::BuildControls() {
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);

    auto* seedRow = new QHBoxLayout;
    // Each field is named by the label beside it (its buddy), for screen readers too.
    auto* seedLabel = new QLabel(QStringLiteral("&Seed:"), this);
    seedRow->addWidget(seedLabel);
    m_pSeed = Named(new QComboBox(this), LiveNames::kSeed);
    m_pSeed->setEditable(true);
    m_pSeed->setInsertPolicy(QComboBox::NoInsert);
    m_pSeed->setCompleter(nullptr);
    m_pSeed->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    seedLabel->setBuddy(m_pSeed);
    m_pSeed->lineEdit()->setAccessibleName(QStringLiteral("Seed"));
    seedRow->addWidget(m_pSeed, 1);
    m_pGo = Named(new QPushButton(QString::fromLatin1(kLiveGoText), this), LiveNames::kGo);
    m_pGo->setDefault(true);
    seedRow->addWidget(m_pGo);
    auto* menu = Named(new QPushButton(QStringLiteral("&Menu"), this), LiveNames::kMenu);
    seedRow->addWidget(menu);
    m_pBack = Named(new QPushButton(QStringLiteral("&Back"), this), LiveNames::kBack);
    m_pBack->setToolTip(QStringLiteral("The list before the last lookup (Alt+Left)"));
    m_pBack->setEnabled(false);
    seedRow->addWidget(m_pBack);
    top->addLayout(seedRow);

    // The letters of the fixed controls below and of the window's Tray and Quit buttons.
    QString used = QStringLiteral("gambsxlncrfhtqvp");
    auto* sourceRow = new QHBoxLayout;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        auto* c = new QCheckBox(WithMnemonic(m_sources[i].name, used), this);
        c->setObjectName(QString::fromLatin1(LiveNames::kSourcePrefix) +
                         FromLocal(m_sources[i].key));
        sourceRow->addWidget(c);
        m_sourceChecks.push_back(c);
        connect(c, &QCheckBox::toggled, this, [this] { UpdatePlanned(); });
    }
    sourceRow->addStretch(1);
    top->addLayout(sourceRow);

    auto* optRow = new QHBoxLayout;
    auto* expansionLabel = new QLabel(QStringLiteral("E&xpansion:"), this);
    optRow->addWidget(expansionLabel);
    m_pExpansion = Named(new QComboBox(this), LiveNames::kExpansion);
    for (const auto& [mode, text] : kExpansions)
        m_pExpansion->addItem(QString::fromLatin1(text),
                              QString::fromLatin1(LiveExpansionSetting(mode)));
    expansionLabel->setBuddy(m_pExpansion);
    optRow->addWidget(m_pExpansion);
    m_pSecond =
        Named(new QCheckBox(QStringLiteral("Second &level"), this), LiveNames::kSecondLevel);
    optRow->addWidget(m_pSecond);
    auto* langLabel = new QLabel(QStringLiteral("La&nguage:"), this);
    optRow->addWidget(langLabel);
    m_pLang = Named(new QLineEdit(this), LiveNames::kLanguage);
    m_pLang->setMaxLength(16);
    m_pLang->setFixedWidth(48);
    langLabel->setBuddy(m_pLang);
    optRow->addWidget(m_pLang);
    auto* countryLabel = new QLabel(QStringLiteral("&Country:"), this);
    optRow->addWidget(countryLabel);
    m_pCountry = Named(new QLineEdit(this), LiveNames::kCountry);
    m_pCountry->setMaxLength(16);
    m_pCountry->setFixedWidth(48);
    countryLabel->setBuddy(m_pCountry);
    optRow->addWidget(m_pCountry);
    m_pRefresh = Named(new QCheckBox(QStringLiteral("&Refresh"), this), LiveNames::kRefresh);
    m_pRefresh->setToolTip(
        QStringLiteral("Ask the services again instead of using answers of the last 24 hours"));
    optRow->addWidget(m_pRefresh);
    optRow->addStretch(1);
    top->addLayout(optRow);

    auto* progRow = new QHBoxLayout;
    m_pProgress = Named(new QProgressBar(this), LiveNames::kProgress);
    m_pProgress->setRange(0, 1);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);
    progRow->addWidget(m_pProgress, 1);
    m_pProgressText = Named(new QLabel(this), LiveNames::kProgressText);
    progRow->addWidget(m_pProgressText);
    m_pPlanned = Named(new QLabel(this), LiveNames::kPlanned);
    progRow->addWidget(m_pPlanned);
    top->addLayout(progRow);

    auto* filterRow = new QHBoxLayout;
    auto* filterLabel = new QLabel(QStringLiteral("&Filter:"), this);
    filterRow->addWidget(filterLabel);
    m_pFilter = Named(new QLineEdit(this), LiveNames::kFilter);
    m_pFilter->setPlaceholderText(QStringLiteral("words to include, -words to leave out (Ctrl+F)"));
    filterLabel->setBuddy(m_pFilter);
    filterRow->addWidget(m_pFilter, 1);
    m_pShowGone = Named(new QCheckBox(QStringLiteral("S&how gone"), this), LiveNames::kShowGone);
    filterRow->addWidget(m_pShowGone);
    top->addLayout(filterRow);

    m_pFlushTimer = new QTimer(this);
    m_pFlushTimer->setSingleShot(true);
    m_pFlushTimer->setInterval(50);
    connect(m_pFlushTimer, &QTimer::timeout, this, [this] { FlushAnswers(); });

    m_pModel = new CLiveModel(this);
    std::vector<std::string> names;
    for (const CLiveSource& s : m_sources)
        names.push_back(s.name);
    m_pModel->SetSourceNames(names);
    m_pProxy = new CLiveFilterProxy(this);
    m_pProxy->setSourceModel(m_pModel);
    m_pProxy->setDynamicSortFilter(false);
    m_pList = Named(new QTableView(this), LiveNames::kList);
    m_pList->setAccessibleName(QStringLiteral("Keywords"));
    m_pList->setModel(m_pProxy);
    m_pList->setSortingEnabled(true);
    m_pList->sortByColumn(-1, Qt::AscendingOrder);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pList->verticalHeader()->setVisible(false);
    m_pList->verticalHeader()->setDefaultSectionSize(m_pList->fontMetrics().height() + 4);
    // The keyword takes what the other columns leave; those fit their headers and typical
    // texts, measured in the list's font (a sized-to-contents column would read every row).
    QHeaderView* header = m_pList->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(kColKeyword, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    const QFontMetrics fm = m_pList->fontMetrics();
    const auto fit = [&](int column, const QString& sample) {
        const int pad = fm.horizontalAdvance(QLatin1Char('M')) * 2;
        m_pList->setColumnWidth(
            column, std::max(header->sectionSizeHint(column), fm.horizontalAdvance(sample) + pad));
    };
    // Two services' names: more are elided, and the full list is the cell's tip.
    fit(kColSources, QStringLiteral("Google; YouTube"));
    fit(kColPosition, QStringLiteral("10"));
    fit(kColQuery, QStringLiteral("how to learn seo for"));
    fit(kColNew, QStringLiteral("gone"));
    // The figures' columns fit their headings; a longer group name is elided.
    fit(kColGroup, QStringLiteral("tools"));
    fit(kColScore, QStringLiteral("0.3333"));
    fit(kColViews, QStringLiteral("123,456"));
    fit(kColTrend, QStringLiteral("MMMM"));
    m_pList->setItemDelegateForColumn(kColTrend, new CLiveSparkDelegate(m_pList));
    header->setMinimumSectionSize(fm.horizontalAdvance(QStringLiteral("keyword")));
    // However narrow the window, the keyword keeps room for a typical one beside the others.
    int others = 0;
    for (int c = 0; c < kLiveColumns; ++c)
        if (c != kColKeyword)
            others += m_pList->columnWidth(c);
    m_pList->setMinimumWidth(others + fm.averageCharWidth() * 20 +
                             m_pList->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                             2 * m_pList->frameWidth() + 2);
    m_pList->setWordWrap(false);
    m_pList->setToolTip(QStringLiteral(
        "Double-click a keyword to look it up; Back (Alt+Left) returns to this list.\n"
        "Sort by a column: click its heading, or Menu (Alt+M) > Sort by."));
    // The same list three ways: flat, by group, as a map.
    // On the filter's row: the list keeps the height.
    QHBoxLayout* viewRow = filterRow;
    auto* viewLabel = new QLabel(QStringLiteral("&View:"), this);
    viewRow->addWidget(viewLabel);
    m_pView = Named(new QComboBox(this), LiveNames::kView);
    m_pView->addItems({QStringLiteral("List"), QStringLiteral("Groups"), QStringLiteral("Map")});
    viewLabel->setBuddy(m_pView);
    viewRow->addWidget(m_pView);
    m_pRuns = Named(new QPushButton(QStringLiteral("&Past runs"), this), LiveNames::kRuns);
    viewRow->addWidget(m_pRuns);
    m_pViews = new QStackedWidget(this);
    m_pViews->addWidget(m_pList);
    m_pGroupsModel = new QStandardItemModel(this);
    m_pGroups = Named(new QTreeView(this), LiveNames::kGroups);
    m_pGroups->setAccessibleName(QStringLiteral("Groups"));
    m_pGroups->setModel(m_pGroupsModel);
    m_pGroups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pGroups->setHeaderHidden(true);
    m_pViews->addWidget(m_pGroups);
    m_pMapView = Named(new CLiveMapView(this), LiveNames::kMap);
    m_pMapView->setAccessibleName(QStringLiteral("Keyword map"));
    m_pViews->addWidget(m_pMapView);
    top->addWidget(m_pViews, 1);
    connect(m_pView, &QComboBox::currentIndexChanged, this, [this](int i) { ShowView(i); });
    connect(m_pRuns, &QPushButton::clicked, this, [this] { ListPastRuns(); });

    m_pSummary = Named(new QLabel(this), LiveNames::kSummary);
    top->addWidget(m_pSummary);
    m_pMessages = Named(new QPlainTextEdit(this), LiveNames::kMessages);
    m_pMessages->setAccessibleName(QStringLiteral("Messages"));
    m_pMessages->setReadOnly(true);
    m_pMessages->setMaximumBlockCount(1000);
    // Errors and pauses are rare: the box shows only when it has lines, and stays small.
    m_pMessages->setFixedHeight(m_pMessages->fontMetrics().lineSpacing() * 3 +
                                2 * m_pMessages->frameWidth() + 8);
    m_pMessages->setVisible(false);
    top->addWidget(m_pMessages);

    connect(m_pGo, &QPushButton::clicked, this, [this] { OnGo(); });
    connect(m_pBack, &QPushButton::clicked, this, [this] { GoBack(); });
    // Window shortcuts of the page: they act only while the tab is in front.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this), &QShortcut::activated, this,
            [this] {
                m_pFilter->setFocus(Qt::ShortcutFocusReason);
                m_pFilter->selectAll();
            });
    connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this), &QShortcut::activated, this,
            [this] { GoBack(); });
    connect(menu, &QPushButton::clicked, this,
            [this, menu] { ShowMenu(menu->mapToGlobal(QPoint(0, menu->height()))); });
    connect(m_pList, &QTableView::doubleClicked, this, &CLivePage::OnListDoubleClicked);
    connect(m_pList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ShowMenu(m_pList->viewport()->mapToGlobal(p)); });
    connect(m_pFilter, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_pProxy->SetFilterText(ToLocal(t));
        UpdateSummary();
    });
    connect(m_pShowGone, &QCheckBox::toggled, this, [this](bool on) {
        m_pModel->SetShowGone(on);
        UpdateSummary();
    });
    connect(m_pExpansion, &QComboBox::currentIndexChanged, this, [this] { UpdatePlanned(); });
    connect(m_pSecond, &QCheckBox::toggled, this, [this] { UpdatePlanned(); });
    connect(m_pSeed, &QComboBox::editTextChanged, this, [this] { UpdatePlanned(); });
}

// ---- settings and history -------------------------------------------------------------------

void CLivePage::LoadSettings() {
    SettingsStore& p = Profile();
    std::string all;
    // Without a saved choice the built-in sources' keys, joined with commas, are the default, and
    // not whatever else m_sources may hold.
    for (const CLiveSource& s : BuiltInLiveSources())
        all += (all.empty() ? "" : ",") + s.key;
    const std::vector<size_t> chosen =
        ChosenLiveSources(m_sources, p.GetProfileString(kSection, "Sources", all));
    for (size_t i = 0; i < m_sourceChecks.size(); ++i)
        m_sourceChecks[i]->setChecked(std::find(chosen.begin(), chosen.end(), i) != chosen.end());
    const ELiveExpansion mode =
        ParseLiveExpansion(p.GetProfileString(kSection, "Expansion", "seed"));
    // The saved text was parsed to a mode and is turned back into its setting text here, so the
    // search uses the very data BuildControls stored. The order of the items does not matter.
    m_pExpansion->setCurrentIndex(
        m_pExpansion->findData(QString::fromLatin1(LiveExpansionSetting(mode))));
    m_pSecond->setChecked(p.GetProfileInt(kSection, "Second Level", 0) != 0);
    // The user's locale gives the default language and country ("en_US" -> en, us).
    const QStringList parts = QLocale::system().name().split(QLatin1Char('_'));
    std::string lang = "en", country = "us";
    // Both parts must have two letters, or both defaults stay: "de_CH" gives de and ch, while "C"
    // has one part and "es_419" a country of three characters, so these give en and us. Values
    // saved in the profile go before either.
    if (parts.size() == 2 && parts[0].size() == 2 && parts[1].size() == 2) {
        lang = ToLocal(parts[0].toLower());
        country = ToLocal(parts[1].toLower());
    }
    m_pLang->setText(FromLocal(p.GetProfileString(kSection, "Language", lang)));
    m_pCountry->setText(FromLocal(p.GetProfileString(kSection, "Country", country)));
    FillSeedBox(LoadHistory());
}

void CLivePage::SaveSettings() {
    // As long as the controls are not built there is nothing to read, and the saved values must
    // stay as they are.
    if (!m_pSeed)
        return;
    SettingsStore& p = Profile();
    p.WriteProfileString(kSection, "Sources", LiveSourcesSetting(m_sources, ChosenSources()));
    p.WriteProfileString(kSection, "Expansion", ToLocal(m_pExpansion->currentData().toString()));
    p.WriteProfileInt(kSection, "Second Level", m_pSecond->isChecked() ? 1 : 0);
    p.WriteProfileString(kSection, "Language", Trim(ToLocal(m_pLang->text())));
    p.WriteProfileString(kSection, "Country", Trim(ToLocal(m_pCountry->text())));
}

// Gives indexes into m_sources in ascending order, whatever order the boxes were ticked in.
// StartRun uses that order to number the run's sources.
std::vector<size_t> CLivePage::ChosenSources() const {
    std::vector<size_t> chosen;
    for (size_t i = 0; i < m_sourceChecks.size(); ++i)
        if (m_sourceChecks[i]->isChecked())
            chosen.push_back(i);
    return chosen;
}

std::vector<std::string> CLivePage::LoadHistory() const {
    SettingsStore& p = Profile();
    // The entries lie under the keys "1" to Count, newest first. The clamp keeps a damaged count
    // from making the loop run for ages, and an entry that is missing or empty is skipped.
    const int count = std::clamp(p.GetProfileInt(kSection, "Count", 0), 0, 1001);
    std::vector<std::string> list;
    for (int k = 1; k <= count; ++k) {
        std::string e = p.GetProfileString(kSection, std::to_string(k), {});
        if (!e.empty())
            list.push_back(std::move(e));
    }
    return list;
}

void CLivePage::AddToHistory(const std::string& text) {
    // The keyword tabs' rules: newest first, an equal entry (ignoring case) moves up, the
    // list holds "History Size" entries.
    std::string seed = Trim(text);
    if (seed.empty())
        return;
    std::vector<std::string> list = LoadHistory();
    const int size = std::clamp(Profile().GetProfileInt("Settings", "History Size", 20), 0, 1000);
    const auto same = std::find_if(list.begin(), list.end(),
                                   [&](const std::string& e) { return EqualNoCase(e, seed); });
    // The older entry goes and the new spelling takes the front: with "Shoes" in the list,
    // entering "shoes" leaves just "shoes".
    if (same != list.end())
        list.erase(same);
    else if (static_cast<int>(list.size()) > size)
        list.pop_back();
    list.insert(list.begin(), seed);
    SettingsStore& p = Profile();
    // A new front entry shifts the positions of others, so the list is written again from key 1.
    // Count then tells LoadHistory where to stop.
    for (size_t i = 0; i < list.size(); ++i)
        p.WriteProfileString(kSection, std::to_string(i + 1), list[i]);
    p.WriteProfileInt(kSection, "Count", static_cast<int>(list.size()));
    FillSeedBox(list);
}

void CLivePage::FillSeedBox(const std::vector<std::string>& entries) {
    // Clearing and filling the box would fire editTextChanged and plan the queries again at each
    // step. Selecting the first entry puts the newest seed back in the edit field, which after
    // AddToHistory is the one just entered.
    const QSignalBlocker block(m_pSeed);
    m_pSeed->clear();
    for (const std::string& e : entries)
        m_pSeed->addItem(FromLocal(e));
    if (m_pSeed->count() > 0)
        m_pSeed->setCurrentIndex(0);
}

// ---- Go and Abort ---------------------------------------------------------------------------

std::string CLivePage::SettingsKey() const {
    // Holds the choices that shape a result list, so that a run is compared with an earlier one
    // made the same way; another language would make keywords look new or gone. Budget, interval,
    // timeout and Refresh are left out and do not part the runs. The key is stored with each run,
    // so a change in its format cuts the tie to runs already saved.
    std::string key = "sources=" + LiveSourcesSetting(m_sources, ChosenSources());
    key += ";expansion=" + ToLocal(m_pExpansion->currentData().toString());
    key += ";second=" + std::string(m_pSecond->isChecked() ? "1" : "0");
    key += ";lang=" + Trim(ToLocal(m_pLang->text()));
    key += ";country=" + Trim(ToLocal(m_pCountry->text()));
    return key;
}

void CLivePage::UpdatePlanned() {
    if (!m_pPlanned || IsRunning())
        return;
    const auto mode = ParseLiveExpansion(ToLocal(m_pExpansion->currentData().toString()));
    // Seeds pasted one per line are planned as the run will ask them.
    const std::vector<std::string> seeds = LiveSeedsOfText(ToLocal(m_pSeed->currentText()));
    const size_t queries = LivePlanQueries(seeds, mode).size();
    const size_t budget = static_cast<size_t>(
        std::max(0, Profile().GetProfileInt(kSection, "Budget", kDefaultBudget)));
    const size_t wanted = queries * ChosenSources().size();
    const size_t planned = std::min(budget, wanted);
    // The box shows line breaks as blanks: the count tells several seeds from one of words.
    std::string text = (seeds.size() > 1 ? std::to_string(seeds.size()) + " seeds: " : "") +
                       LivePlannedText(planned, wanted - planned, budget);
    if (m_pSecond->isChecked() && planned < budget)
        text += " (more from the second level, up to " + std::to_string(budget) + ")";
    m_pPlanned->setText(FromLocal(text));
}

bool CLivePage::Ask(QMessageBox::Icon icon, const std::string& text, bool yesNo) {
    QMessageBox box(icon, QString::fromLatin1(kSheetCaption), FromLocal(text),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
    return Prompter().RunModal(box) == (yesNo ? QMessageBox::Yes : QMessageBox::Ok);
}

void CLivePage::OnGo() {
    if (!m_pSeed)
        return;
    if (IsRunning()) {
        StopWork();
        return;
    }
    // Several lines (pasted) are several seeds, kept one per line without CRs or blank lines.
    const std::string text = ToLocal(m_pSeed->currentText());
    const std::vector<std::string> seeds = LiveSeedsOfText(text);
    if (seeds.empty())
        return;
    const bool lines = text.find_first_of("\r\n") != std::string::npos;
    const std::string seed = lines ? LiveSeedText(seeds) : Trim(text);
    if (ChosenSources().empty()) {
        Ask(QMessageBox::Warning, "Choose at least one service to ask.", false);
        return;
    }
    const bool demand = ReadLiveSettings(Profile(), m_sources).demand;
    if (Profile().GetProfileInt(kSection, "Privacy Notice Shown", 0) != 1) {
        std::string names;
        for (const size_t i : ChosenSources())
            names += (names.empty() ? "" : ", ") + m_sources[i].name;
        const std::string text =
            "The Live tab sends your seed and its expansions to these services: " + names +
            (demand ? ".\nIts keywords go to Wikipedia (Wikimedia Foundation) for their "
                      "articles' monthly page views."
                    : ".") +
            "\nTheir own privacy rules apply to what they receive. Nothing else is sent, and no "
            "account or key is used.\n\nGo on?";
        if (!Ask(QMessageBox::Question, text, true))
            return;
        Profile().WriteProfileInt(kSection, "Privacy Notice Shown", 1);
        if (demand)
            Profile().WriteProfileInt(kSection, "Demand Notice Shown", 1);
    }
    // Told before demand existed: one line, once, instead of asking again.
    if (TakeLiveDemandNotice(Profile(), ReadLiveSettings(Profile(), m_sources)))
        AddLine(LiveDemandNoticeLine());
    SaveSettings();
    AddToHistory(seed);
    StartRun(seed);
}

void CLivePage::StartRun(const std::string& seed) {
    // The settings once, the widgets' choices over them.
    CLiveSettings settings = ReadLiveSettings(Profile(), m_sources);
    settings.sources.clear();
    for (const size_t i : ChosenSources())
        settings.sources.push_back(m_sources[i].key);
    settings.expansion = ParseLiveExpansion(ToLocal(m_pExpansion->currentData().toString()));
    settings.secondLevel = m_pSecond->isChecked();
    settings.refresh = m_pRefresh->isChecked();
    settings.lang = Trim(ToLocal(m_pLang->text()));
    settings.country = Trim(ToLocal(m_pCountry->text()));
    const size_t chosen = settings.sources.size();
    const size_t budget = settings.budget;
    CLiveSessionSetup setup =
        LiveSessionSetup(m_sources, std::move(settings), LiveSeedsOfText(seed), m_pHistory);

    // The list shown so far stays reachable by Back.
    KeepShownList();
    // What is known of the old list (its comparison above all) is not this run's.
    m_result = CLiveResult();
    m_bResultShown = false;
    m_strListSeed = seed;
    m_statusLines.assign(chosen, std::string());
    m_nBudget = budget;
    // The previous run comes with the run's begin, from its worker.
    m_bHasPrevious = false;
    m_previousStarted = 0;
    m_nRunId = 0;
    m_previousRun.reset();
    m_runAnswers.clear();
    m_pending.clear();
    m_pModel->Reset(nullptr);

    const int nRun = ++m_nRun;
    auto sink = std::make_shared<CLivePageSink>(GetLink(), this, nRun);
    m_pRun = std::make_shared<CLiveSession>(std::move(setup), sink);
    m_lastProgress = CLiveProgress{0, m_pRun->Planned(), {}, m_pRun->LeftOut()};
    m_pProgress->setRange(0, static_cast<int>(std::max<size_t>(m_lastProgress.planned, 1)));
    m_pProgress->setValue(0);
    m_pProgressText->setText(
        FromLocal("0 of " + std::to_string(m_lastProgress.planned) + " queries"));
    m_pPlanned->setText(FromLocal(
        m_lastProgress.leftOut == 0
            ? std::string()
            : LivePlannedText(m_lastProgress.planned, m_lastProgress.leftOut, m_nBudget)));
    m_pGo->setText(QString::fromLatin1(kLiveAbortText));
    m_pBack->setEnabled(CanGoBack());
    UpdateSummary();
    m_pRun->Start([](std::function<void()> work, std::function<void()> stop) {
        AppWorkers().Start(std::move(work), std::move(stop));
    });
}

void CLivePage::KeepShownList() {
    if (m_pModel->Merge().Rows().empty())
        return;
    m_backLists.push_back(CShownList{m_strListSeed, m_pModel->Merge(), m_bHasPrevious,
                                     m_previousStarted, ProgressText(), PlannedText(),
                                     m_bResultShown ? std::optional(m_result) : std::nullopt});
    if (m_backLists.size() > kLiveBackLists)
        m_backLists.pop_front();
}

void CLivePage::EndRun(bool aborted) {
    if (!m_pRun)
        return;
    // Every answer that arrived is kept, an aborted run's too.
    m_pFlushTimer->stop();
    FlushAnswers();
    // An aborted run records its end on its worker.
    if (aborted)
        m_pRun->Abort();
    m_pRun.reset();
    ++m_nRun; // whatever is still on its way belongs to no run now
    // A stopped run's list was marked against every keyword of the run before it: only the
    // queries both asked count, the ones it never got to neither new nor gone.
    if (aborted && m_previousRun) {
        CLiveResult stopped =
            LiveStoppedResult(m_pModel->Merge().Rows(), m_runAnswers, *m_previousRun);
        stopped.runId = m_nRunId;
        stopped.seed = m_strListSeed;
        ShowResult(stopped);
    }
    m_previousRun.reset();
    m_runAnswers.clear();
    m_pGo->setText(QString::fromLatin1(kLiveGoText));
    // What happened, not what was going on; the plan for a next run shows once it changes.
    const CLiveProgress& p = m_lastProgress;
    m_pProgressText->setText(FromLocal(LiveEndText(p.done, p.planned, aborted)));
    m_pPlanned->setText(FromLocal(
        p.leftOut == 0 ? std::string() : LivePlannedText(p.planned, p.leftOut, m_nBudget)));
    // The sources' last lines stay as they are; later lines come after them.
    for (std::string& line : m_statusLines)
        if (!line.empty())
            m_lines.push_back(std::move(line));
    m_statusLines.clear();
    ShowMessages();
    UpdateSummary();
}

void CLivePage::OnBegun(int nRun, const CLiveBegun& begun) {
    if (nRun != m_nRun || !m_pRun)
        return;
    // Before any answer of the run: the list starts again with what to compare against.
    m_bHasPrevious = begun.previous.has_value();
    m_previousStarted = begun.previous ? begun.previous->started : 0;
    m_nRunId = begun.runId;
    m_previousRun = begun.previous;
    m_runAnswers.clear();
    m_pending.clear();
    m_pModel->Reset(begun.previous ? &begun.previous->keywords : nullptr);
    if (m_pShowGone->isChecked())
        m_pModel->SetShowGone(true);
    UpdateSummary();
}

void CLivePage::OnAnswer(int nRun, const CLiveAnswer& answer) {
    if (nRun != m_nRun || !m_pRun)
        return;
    // The session numbers sources as the tab does.
    m_pending.push_back(CLiveModel::CAnswer{static_cast<unsigned>(answer.source),
                                            answer.suggestions, answer.query});
    if (answer.source < m_sources.size())
        m_runAnswers.push_back(CLiveStoredQuery{m_sources[answer.source].key, answer.query, "ok",
                                                answer.fromCache, answer.suggestions});
    if (!m_pFlushTimer->isActive())
        m_pFlushTimer->start();
}

void CLivePage::OnLine(int nRun, const std::string& line) {
    if (nRun == m_nRun && m_pRun)
        AddLine(line);
}

void CLivePage::OnProgress(int nRun, const CLiveProgress& p) {
    if (nRun != m_nRun || !m_pRun)
        return;
    m_pProgress->setRange(0, static_cast<int>(std::max<size_t>(p.planned, 1)));
    m_pProgress->setValue(static_cast<int>(p.done));
    m_lastProgress = p;
    m_pProgressText->setText(FromLocal(LiveProgressText(p)));
    m_pPlanned->setText(FromLocal(
        p.leftOut == 0 ? std::string() : LivePlannedText(p.planned, p.leftOut, m_nBudget)));
}

void CLivePage::OnSourceStatus(int nRun, const CLiveSourceStatus& st) {
    if (nRun != m_nRun || !m_pRun || st.source >= m_statusLines.size())
        return;
    m_statusLines[st.source] = st.line;
    ShowMessages();
}

void CLivePage::OnDemandProgress(int nRun, size_t done, size_t planned) {
    if (nRun != m_nRun || !m_pRun)
        return;
    m_pProgressText->setText(FromLocal("Wikipedia views: " + std::to_string(done) + " of " +
                                       std::to_string(planned) + " requests"));
}

// The finished run's list replaces the one that grew as answers came: the same keywords in
// the plan's order, marked by the comparison of what both runs answered, with their insight.
void CLivePage::OnResult(int nRun, const CLiveResult& result) {
    if (nRun != m_nRun || !m_pRun)
        return;
    m_pFlushTimer->stop();
    m_pending.clear();
    ShowResult(result);
    EndRun(false);
}

void CLivePage::FlushAnswers() {
    if (m_pending.empty())
        return;
    std::vector<CLiveModel::CAnswer> batch;
    batch.swap(m_pending);
    // The model places the batch's rows in the list's order itself.
    m_pModel->AddAnswers(batch);
    UpdateSummary();
}

void CLivePage::AddLine(const std::string& line) {
    m_lines.push_back(line);
    while (m_lines.size() > kMaxLines)
        m_lines.pop_front();
    ShowMessages();
}

// The box is written whole: a source's line changes in place.
void CLivePage::ShowMessages() {
    if (!m_pMessages)
        return;
    std::string text;
    const auto add = [&](const std::string& line) {
        if (!line.empty())
            text += (text.empty() ? "" : "\n") + line;
    };
    std::for_each(m_lines.begin(), m_lines.end(), add);
    std::for_each(m_statusLines.begin(), m_statusLines.end(), add);
    m_pMessages->setPlainText(FromLocal(text));
    m_pMessages->moveCursor(QTextCursor::End);
    m_pMessages->ensureCursorVisible();
    if (!text.empty())
        m_pMessages->setVisible(true);
}

std::string CLivePage::Messages() const {
    return m_pMessages ? ToLocal(m_pMessages->toPlainText()) : std::string();
}
std::string CLivePage::SummaryText() const {
    return m_pSummary ? ToLocal(m_pSummary->text()) : std::string();
}
std::string CLivePage::ProgressText() const {
    return m_pProgressText ? ToLocal(m_pProgressText->text()) : std::string();
}
std::string CLivePage::PlannedText() const {
    return m_pPlanned ? ToLocal(m_pPlanned->text()) : std::string();
}

void CLivePage::UpdateSummary() {
    if (!m_pSummary)
        return;
    const CLiveMerge& merge = m_pModel->Merge();
    std::string text = std::to_string(merge.Rows().size()) + " keywords";
    if (m_bHasPrevious) {
        text += ", " + std::to_string(merge.NewCount()) + " new, " +
                std::to_string(merge.Gone().size()) + " gone since " + TimeText(m_previousStarted);
        // Only what both runs answered is compared: the summary says when that was not all.
        if (!IsRunning() && m_result.change.partial)
            text += " (" + LiveChangeNote(m_result.change) + ")";
    }
    const int shown = m_pProxy->rowCount();
    if (shown != m_pModel->rowCount())
        text += " (" + std::to_string(shown) + " shown)";
    m_pSummary->setText(FromLocal(text));
}

// ---- actions ---------------------------------------------------------------------------------

std::vector<std::string> CLivePage::SelectedKeywords() const {
    std::vector<std::string> out;
    if (!m_pList)
        return out;
    QModelIndexList rows = m_pList->selectionModel()->selectedRows();
    // Selected rows come in no promised order, so they are sorted by their place in the proxy,
    // which is the order on the screen. RowAt counts the model's rows, hence the mapping back for
    // each.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& r : rows)
        out.push_back(m_pModel->RowAt(m_pProxy->mapToSource(r).row()).keyword);
    return out;
}

std::vector<std::string> CLivePage::ShownKeywords() const {
    std::vector<std::string> out;
    // Walking the proxy applies the current filter and order. Gone keywords are included while
    // they are shown, unlike in ExportCsv.
    for (int i = 0; m_pProxy && i < m_pProxy->rowCount(); ++i)
        out.push_back(m_pModel->RowAt(m_pProxy->mapToSource(m_pProxy->index(i, 0)).row()).keyword);
    return out;
}

bool CLivePage::ExportCsv(const std::string& path) {
    std::vector<const CLiveRow*> rows;
    std::vector<CLiveInsight> insight;
    for (int i = 0; i < m_pProxy->rowCount(); ++i) {
        const int row = m_pProxy->mapToSource(m_pProxy->index(i, 0)).row();
        // Gone keywords are the previous run's, not this list's.
        if (!m_pModel->IsGoneRow(row)) {
            rows.push_back(&m_pModel->RowAt(row));
            insight.push_back(m_pModel->InsightAt(row));
        }
    }
    const CDataFileWrite saved =
        WriteDataFile(path, LiveCsv(rows, insight, m_pModel->SourceNames()));
    if (saved.status != DataFileStatus::Ok) {
        Ask(QMessageBox::Warning,
            "The list could not be saved. " + DataFileProblemText(path, saved), false);
        return false;
    }
    AddLine("Saved " + std::to_string(rows.size()) + " keywords to " + path);
    return true;
}

void CLivePage::CopySelection() {
    SetClipboardText(JoinLines(SelectedKeywords()));
}

void CLivePage::CopyAll() {
    SetClipboardText(JoinLines(ShownKeywords()));
}

void CLivePage::CopyRowsWithHeadings() {
    QModelIndexList rows = m_pList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const QHeaderView* header = m_pList->horizontalHeader();
    std::vector<int> columns; // as the list shows them
    for (int v = 0; v < header->count(); ++v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            columns.push_back(header->logicalIndex(v));
    // A tab or line break inside a received keyword would split its cell.
    const auto line = [&](const std::function<QVariant(int)>& cell) {
        std::string out;
        for (size_t k = 0; k < columns.size(); ++k)
            out += (k ? "\t" : "") + CleanReceivedText(ToLocal(cell(columns[k]).toString()));
        return out + "\r\n";
    };
    std::string text = line([&](int c) { return m_pProxy->headerData(c, Qt::Horizontal); });
    for (const QModelIndex& r : rows)
        text += line([&](int c) { return m_pProxy->index(r.row(), c).data(); });
    SetClipboardText(text);
}

void CLivePage::GoBack() {
    if (m_backLists.empty())
        return;
    // The list of a run going now is given up for the one before it.
    StopWork();
    CShownList list = std::move(m_backLists.back());
    m_backLists.pop_back();
    m_pending.clear();
    m_strListSeed = list.seed;
    // A finished run's list comes back with its own comparison, groups and figures; a stopped
    // run's has none.
    if (list.result) {
        ShowResult(*list.result);
    } else {
        m_result = CLiveResult();
        m_bResultShown = false;
        m_bHasPrevious = list.hasPrevious;
        m_previousStarted = list.previousStarted;
        m_pModel->Restore(list.merge);
        UpdateViews();
    }
    {
        const QSignalBlocker block(m_pSeed); // the plan for this seed is not what happened
        m_pSeed->setEditText(FromLocal(list.seed));
    }
    m_pProgressText->setText(FromLocal(list.progress));
    m_pPlanned->setText(FromLocal(list.planned));
    m_pBack->setEnabled(CanGoBack());
    UpdateSummary();
}

void CLivePage::CopySelectionToKpad() {
    CopyToKpad(SelectedKeywords());
}

void CLivePage::CopyAllToKpad() {
    CopyToKpad(ShownKeywords());
}

// Through the main window's relay, the way every tab hands words to the keyword pad. The
// words are a copy: the relay runs other pages' code meanwhile.
void CLivePage::CopyToKpad(const std::vector<std::string>& words) {
    CPropertySheet* sheet = GetSheet();
    if (!sheet)
        return;
    for (const std::string& w : words)
        sheet->SendMessage(CPageMessage{WM_SHEET_ADD_TO_KPAD, 0, 0, w});
}

bool CLivePage::ExportXlsx(const std::string& path) {
    std::vector<const CLiveRow*> rows;
    std::vector<CLiveInsight> insight;
    for (int i = 0; i < m_pProxy->rowCount(); ++i) {
        const int row = m_pProxy->mapToSource(m_pProxy->index(i, 0)).row();
        rows.push_back(&m_pModel->RowAt(row));
        CLiveInsight in = m_pModel->InsightAt(row);
        if (m_pModel->IsGoneRow(row))
            in.change = "gone";
        insight.push_back(std::move(in));
    }
    std::string why;
    const std::optional<std::string> book =
        LiveXlsx(rows, insight, m_pModel->SourceNames(), m_result.groups, why);
    const CDataFileWrite saved =
        book ? WriteDataFile(path, *book) : CDataFileWrite{DataFileStatus::Ok, 0, {}};
    if (!book || saved.status != DataFileStatus::Ok) {
        Ask(QMessageBox::Warning,
            "The workbook could not be saved. " + (book ? DataFileProblemText(path, saved) : why),
            false);
        return false;
    }
    AddLine("Saved " + std::to_string(rows.size()) + " keywords to " + path);
    return true;
}

void CLivePage::AskAndExportXlsx() {
    QFileDialog dlg(this, QStringLiteral("Export workbook"), FromLocal(DataFolder()),
                    QStringLiteral("Workbooks (*.xlsx)"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("xlsx"));
    dlg.selectFile(QStringLiteral("live.xlsx"));
    if (Prompter().RunModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    ExportXlsx(ToLocal(dlg.selectedFiles().front()));
}

void CLivePage::AskAndExportCsv() {
    QFileDialog dlg(this, QStringLiteral("Export CSV"), FromLocal(DataFolder()),
                    QStringLiteral("CSV files (*.csv)"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("csv"));
    dlg.selectFile(QStringLiteral("live.csv"));
    if (Prompter().RunModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    ExportCsv(ToLocal(dlg.selectedFiles().front()));
}

void CLivePage::OpenIn(size_t site) {
    if (site >= m_openSites.size())
        return;
    const std::vector<std::string> sel = SelectedKeywords();
    if (sel.empty())
        return;
    LaunchUrl(LiveQueryUrl(m_openSites[site], sel.front(), Trim(ToLocal(m_pLang->text())),
                           Trim(ToLocal(m_pCountry->text()))),
              SW_SHOW);
}

void CLivePage::ShowMenu(const QPoint& globalPos) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool sel = m_pList->selectionModel()->hasSelection();
    auto add = [&](const char* text, void (CLivePage::*slot)(), bool enabled) {
        QAction* a = menu->addAction(QString::fromLatin1(text), this, slot);
        a->setEnabled(enabled);
    };
    add("&Copy selection", &CLivePage::CopySelection, sel);
    add("Copy &all", &CLivePage::CopyAll, true);
    add("Copy rows with &headings", &CLivePage::CopyRowsWithHeadings, sel);
    menu->addSeparator();
    add("Copy to &kPad", &CLivePage::CopySelectionToKpad, sel);
    add("Copy All to k&Pad", &CLivePage::CopyAllToKpad, true);
    menu->addSeparator();
    QMenu* open = menu->addMenu(QStringLiteral("&Open in"));
    open->setEnabled(sel);
    for (size_t i = 0; i < m_openSites.size(); ++i)
        open->addAction(FromLocal(m_openSites[i].name), this, [this, i] { OpenIn(i); });
    // Sorting without the mouse: the columns, the arrival order, and the direction.
    QMenu* sort = menu->addMenu(QStringLiteral("Sort &by"));
    const int column = m_pModel->SortColumn();
    const Qt::SortOrder order = m_pModel->SortOrder();
    const std::pair<int, const char*> columns[] = {
        {kColKeyword, "&Keyword"}, {kColSources, "&Sources"}, {kColPosition, "Best &position"},
        {kColQuery, "&Query"},     {kColNew, "C&hange"},      {-1, "&Unsorted (as they came)"}};
    auto* byColumn = new QActionGroup(sort);
    for (const auto& [c, text] : columns) {
        QAction* a = sort->addAction(QString::fromLatin1(text), this,
                                     [this, c = c, order] { m_pList->sortByColumn(c, order); });
        a->setCheckable(true);
        a->setChecked(c == column);
        byColumn->addAction(a);
    }
    sort->addSeparator();
    auto* byOrder = new QActionGroup(sort);
    for (const auto& [o, text] : {std::pair{Qt::AscendingOrder, "&Ascending"},
                                  std::pair{Qt::DescendingOrder, "&Descending"}}) {
        QAction* a = sort->addAction(QString::fromLatin1(text), this, [this, o = o] {
            m_pList->sortByColumn(m_pModel->SortColumn(), o);
        });
        a->setCheckable(true);
        a->setChecked(o == order);
        a->setEnabled(column >= 0);
        byOrder->addAction(a);
    }
    menu->addSeparator();
    add("&Export CSV...", &CLivePage::AskAndExportCsv, true);
    add("Export &workbook (XLSX)...", &CLivePage::AskAndExportXlsx, true);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Save the &map..."), this, [this] {
        QFileDialog dlg(this, QStringLiteral("Save the map"), FromLocal(DataFolder()),
                        QStringLiteral("Pictures (*.svg *.png)"));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("svg"));
        dlg.selectFile(QStringLiteral("live-map.svg"));
        if (Prompter().RunModal(dlg) == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            SaveMap(ToLocal(dlg.selectedFiles().front()));
    });
    menu->addAction(QStringLiteral("Copy the map &picture"), this, [this] { CopyMap(); });
    m_pMenu = menu;
    menu->popup(globalPos);
}

void CLivePage::OnListDoubleClicked(const QModelIndex& index) {
    if (!index.isValid())
        return;
    // A copy, not a reference: ending this run and starting the next one change the model's rows,
    // and the text is needed after that.
    const std::string keyword = m_pModel->RowAt(m_pProxy->mapToSource(index).row()).keyword;
    // With a run still on, OnGo would only abort it. Ending it here first makes the double click
    // start a new run with the keyword as its seed.
    if (IsRunning())
        EndRun(true);
    m_pSeed->setEditText(FromLocal(keyword));
    OnGo();
}
