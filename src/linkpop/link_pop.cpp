#include "linkpop/link_pop.h"

#include "common/text.h"
#include "controls/launch_url.h"
#include "linkpop/link_pop_text.h"
#include "net/fetch_page.h"
#include "net/messages.h"
#include "platform/data_folder.h"
#include "platform/file_problem.h"
#include "platform/menu.h"
#include "platform/prompter.h"
#include "platform/settings_store.h"
#include "platform/text_conv.h"
#include "resources/dialog_136.h"
#include "resources/endpoints.h"
#include "resources/menu_linkpop.h"
#include "resources/strings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

enum : int {
    IDC_DETAILS = 1006,
    IDC_STATUS = 1010,
    IDC_WIPE_CACHE = 1016,
    IDC_SITE = 1030,
    IDC_ADDRESS = 1037,
    IDC_BAR_RANGE = 1040,
};

// Both arrays are indexed by engine, in the order AltaVista, Lycos, MSN, Google, and must keep
// that order.
constexpr int kBarIds[kEngineCount] = {32779, 32780, 32786, 32781};
constexpr int kCountIds[kEngineCount] = {1039, 1041, 1043, 1044};

constexpr const char kGoText[] = "Go!";
constexpr const char kAbortText[] = "Abort!";
constexpr int kByteLimit = 20000;
// The list never holds more than the largest history size plus one.
constexpr int kMaxHistoryEntries = kLinkPopSlots + 1;

// An index other than the three named ones gives Google's host.
const std::string& EngineHost(int engine) {
    const CEndpoints& e = Endpoints();
    switch (engine) {
    case kEngineAltavista:
        return e.linkAltavista;
    case kEngineLycos:
        return e.linkLycos;
    case kEngineMsn:
        return e.linkMsn;
    default:
        return e.linkGoogle;
    }
}

int EngineOfCommand(int nCommand) {
    switch (nCommand) {
    case ID_LINKPOP_ALTAVISTA:
        return kEngineAltavista;
    case ID_LINKPOP_LYCOS:
        return kEngineLycos;
    case ID_LINKPOP_MSN:
        return kEngineMsn;
    default:
        return kEngineGoogle;
    }
}

// Worker thread: the fetch, then the counts read here, off the UI thread; onEnd runs on the
// UI thread while the worker waits, and only while the job is not aborted and the page is there.
void LinkPopWorker(
    CLookupJob& job,
    const std::function<void(CLookupJob&, const std::vector<LinkCountReport>&)>& onEnd) {
    FetchPage(job);
    if (!LookupWanted(job))
        return;
    // When the download did not complete, the list stays empty but onEnd is still called, so that
    // the page can free the slot and reset the button.
    std::vector<LinkCountReport> reports;
    if (job.m_strStatus == kDownloadComplete)
        reports = ReadLinkCounts(job.m_strBody);
    // The job can be aborted between the test above and the moment this runs on the UI thread, so
    // the flag is tested again there. The lambda refers to locals of this function, which works
    // because the worker waits for it.
    job.m_pPage->Invoke([&] {
        if (!job.m_bAbort)
            onEnd(job, reports);
    });
}

} // namespace

CLinkPop::CLinkPop()
    : CPropertyPage(DialogTemplate136()),
      m_statusLine(this, IDC_STATUS), m_countLines{{this, kCountIds[0]},
                                                   {this, kCountIds[1]},
                                                   {this, kCountIds[2]},
                                                   {this, kCountIds[3]}} {
    MapCommand(IDC_GO, [this] { OnGo(); });
    MapCommand(IDC_WIPE_CACHE, [this] { OnWipeCache(); });
    MapCommand(IDC_DETAILS, [this] { OnDetails(); });
    // id is captured by value because the loop variable is gone by the time a command arrives.
    for (int id : {ID_LINKPOP_ALTAVISTA, ID_LINKPOP_LYCOS, ID_LINKPOP_MSN, ID_LINKPOP_GOOGLE})
        MapCommand(id, [this, id] { OnOpenEngine(EngineOfCommand(id)); });
}

CLinkPop::~CLinkPop() {
    // No worker reaches this page from here on; running jobs end silently.
    CloseLink();
    for (auto& job : m_pJobs)
        if (job)
            AbortLookup(*job);
    // Save decides whether there is anything to write: an unchanged cache, or one whose file was
    // refused on loading, leaves the file alone.
    const std::string path = DataFolder() + kLinkPopCacheFile;
    m_cache.Save(path, [&path](const std::string& text) { ReportFileProblem(path, text); });
}

QComboBox* CLinkPop::AddressBox() const {
    return Item<QComboBox>(IDC_ADDRESS);
}

QPushButton* CLinkPop::GoButton() const {
    return Item<QPushButton>(IDC_GO);
}

// Gives null for an index outside 0 to 3, so callers must test the result.
QProgressBar* CLinkPop::Bar(int engine) const {
    if (engine < 0 || engine >= kEngineCount)
        return nullptr;
    return Item<QProgressBar>(kBarIds[engine]);
}

// The button's text is the state itself: anything but "Go!" counts as running, so changing that
// text elsewhere would change what OnGo and OnShowCached do. A missing button counts as not
// running.
bool CLinkPop::IsRunning() const {
    const QPushButton* go = GoButton();
    return go && !EqualNoCase(ToLocal(go->text()), kGoText);
}

// Progress texts still waiting are put out before the exchange; otherwise reading the fields could
// replace a member's newer text with the older one on screen.
void CLinkPop::DoDataExchange(CDataExchange& dx) {
    m_statusLine.Flush();
    for (CStatusText& line : m_countLines)
        line.Flush();
    DDX_Text(dx, IDC_ADDRESS, m_strAddress);
    DDX_Text(dx, IDC_STATUS, m_strStatus);
    for (int i = 0; i < kEngineCount; ++i)
        DDX_Text(dx, kCountIds[i], m_strCounts[i]);
    DDX_Text(dx, IDC_BAR_RANGE, m_nBarRange);
    DDX_Text(dx, IDC_SITE, m_strSite);
}

bool CLinkPop::OnInitDialog() {
    CPropertyPage::OnInitDialog();

    m_nBarRange = Profile().GetProfileInt("Settings", "Chart Range", 1000);
    m_nHistorySize =
        ClampLinkPopHistorySize(Profile().GetProfileInt("Settings", "History Size", 20));
    // Load refuses to work on a cache that has not been initialised, so this comes first and also
    // sets how many sites it may hold.
    m_cache.Initialise(m_nHistorySize);
    // When the cache file is not loaded, the cache stays empty and marked as changed, so the save
    // at destruction writes the file anew even if no lookup was made.
    if (Profile().GetProfileInt("Settings", "Clear Cache at Start", 0) == 0) {
        const std::string path = DataFolder() + kLinkPopCacheFile;
        m_cache.Load(
            path, [](const std::string& text) { AfxMessageBox(text); },
            [&path](const std::string& text) { ReportFileProblem(path, text); });
    }

    if (QComboBox* box = AddressBox()) {
        // The template's height is the drop-down list's, not the box's.
        box->setFixedHeight(box->sizeHint().height());
        box->setMaxVisibleItems(10);
        // Qt sends activated when the user picks an entry, not when code sets the index, so
        // filling the list does not start this.
        connect(box, &QComboBox::activated, this, [this] {
            PostMessage(CPageMessage{WM_LINKPOP_SHOW_CACHED, 0, 0, {}});
        });
    }
    if (auto* range = Item<QLineEdit>(IDC_BAR_RANGE))
        range->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (int i = 0; i < kEngineCount; ++i)
        if (QProgressBar* bar = Bar(i)) {
            bar->setRange(0, 100);
            bar->setValue(0);
        }

    // The order matters: LoadHistory sets m_strAddress, UpdateData(false) puts it into the field,
    // and OnShowCached, which begins by reading the fields, then finds the counts for it.
    LoadHistory();
    UpdateData(false);
    PostMessage(CPageMessage{WM_LINKPOP_SHOW_CACHED, 0, 0, {}});
    return true;
}

bool CLinkPop::OnKillActive() {
    const bool bValid = UpdateData(true);
    StoreChartRange();
    return bValid;
}

void CLinkPop::StoreChartRange() {
    Profile().WriteProfileInt("Settings", "Chart Range", m_nBarRange);
}

// ---- history ------------------------------------------------------------------------------

void CLinkPop::LoadHistory() {
    QComboBox* box = AddressBox();
    if (!box)
        return;
    const QSignalBlocker block(box);
    box->clear();
    // The cap bounds the loop whatever number the settings hold, and a negative number gives no
    // rounds at all. Entries are numbered from 1.
    const int count = std::min(Profile().GetProfileInt("Link Pop", "Count", 0), kMaxHistoryEntries);
    for (int i = 1; i <= count; ++i) {
        const std::string entry = Profile().GetProfileString("Link Pop", std::to_string(i), "");
        if (!entry.empty())
            box->addItem(FromLocal(entry));
    }
    // The newest list's first entry becomes the page's address, so the member and the box agree
    // before the first exchange.
    if (box->count() > 0) {
        box->setCurrentIndex(0);
        m_strAddress = ToLocal(box->currentText());
    }
}

void CLinkPop::AddToHistory() {
    QComboBox* box = AddressBox();
    if (!box)
        return;
    std::vector<std::string> list;
    for (int i = 0; i < box->count(); ++i)
        list.push_back(ToLocal(box->itemText(i)));
    // The box is the working copy of the history. On false, both it and the stored list stay as
    // they are.
    if (!AddToLinkPopHistory(list, ToLocal(box->currentText()), m_nHistorySize))
        return;
    {
        const QSignalBlocker block(box);
        box->clear();
        for (const std::string& entry : list)
            box->addItem(FromLocal(entry));
        box->setCurrentIndex(0);
    }
    // Entries go under the keys "1", "2" and so on, as LoadHistory reads them. Older keys above
    // the new Count may remain, but they are not read.
    for (size_t i = 0; i < list.size(); ++i)
        Profile().WriteProfileString("Link Pop", std::to_string(i + 1), list[i]);
    Profile().WriteProfileInt("Link Pop", "Count", static_cast<int>(list.size()));
}

// ---- Go and Abort ---------------------------------------------------------------------------

void CLinkPop::OnGo() {
    // This brings the typed address into m_strAddress and the current chart range into m_nBarRange
    // before either is used.
    UpdateData(true);
    if (IsRunning())
        Abort();
    else
        StartLookupFor(m_strAddress);
}

void CLinkPop::StopWork() {
    if (IsRunning())
        OnGo();
}

void CLinkPop::StartLookupFor(const std::string& strAddress) {
    m_strAddress = NormaliseAddress(strAddress);
    if (m_strAddress.empty())
        return;
    // An entry with fewer than four counts is treated as a miss, since the loop below indexes all
    // four.
    const bool bHit = m_cache.Lookup(m_strAddress, m_names, m_cachedCounts) &&
                      m_cachedCounts.size() >= kEngineCount;
    for (int i = 0; i < kEngineCount; ++i)
        SetBar(i, 0);

    // Kept apart from m_strAddress, which an exchange can overwrite with newly typed text while
    // the lookup runs.
    m_strRunningSite = m_strAddress;
    bool bStarted = false;
    for (int i = 0; i < kEngineCount; ++i) {
        int n = 0;
        // The choice is made for each engine by itself: if the cache holds three plain counts and
        // one that PlainCount rejects, one worker starts. n receives the number for the bar.
        const std::optional<std::string> cached =
            bHit ? PlainCount(m_cachedCounts[static_cast<size_t>(i)], n) : std::nullopt;
        if (cached) {
            m_strCounts[i] = *cached;
            SetBar(i, n);
            m_strSite = m_strAddress;
            UpdateData(false);
            continue;
        }
        // The row must not go on showing another site's count: it would be cached under
        // this one with the first result that arrives.
        m_strCounts[i].clear();
        SetDlgItemText(kCountIds[i], "");

        auto job = std::make_shared<CLookupJob>();
        job->SetProgressFormat(EngineProgressFormat(i));
        job->SetUrl(LinkPopQueryUrl(i, EngineHost(i), m_strAddress));
        // The key comes back with the results as their site, so they are cached under the address
        // that was asked for, whatever the field holds by then.
        job->SetKey(m_strAddress);
        job->m_pPage = GetLink();
        job->m_nByteLimit = kByteLimit;
        // The slot is filled before the worker starts, so that OnWorkerEnded can find the job in
        // it.
        m_pJobs[i] = job;
        bStarted = true;
        StartLookup(job, [this](CLookupJob& j) {
            LinkPopWorker(j, [this](CLookupJob& done, const std::vector<LinkCountReport>& reports) {
                OnWorkerEnded(done, reports);
            });
        });
    }
    // When all four counts came from the cache no job was started, and the button keeps reading
    // "Go!".
    if (bStarted)
        GoButton()->setText(kAbortText);
    AddToHistory();
    StoreChartRange();
}

void CLinkPop::Abort() {
    for (int i = 0; i < kEngineCount; ++i) {
        if (!m_pJobs[i])
            continue;
        AbortLookup(*m_pJobs[i]);
        m_pJobs[i].reset();
        // The 2 is the length of "-1", the count part before the "&". OnResult turns that number
        // into "Aborted!" and an empty bar.
        SendMessage(CPageMessage{WM_LINKPOP_COUNT, i, 2, "-1&" + m_strRunningSite});
    }
    GoButton()->setText(kGoText);
    // An exchange moves all the fields together, so they are read first; otherwise writing the
    // status would put an older address back over what the user has typed.
    UpdateData(true);
    m_strStatus = "aborted";
    UpdateData(false);
    AddToHistory();
    StoreChartRange();
}

// The reports may be empty, in which case just the lines, the slot and the button change. A
// report's engine is that of the routine that found a count, which need not be the engine this job
// asked.
void CLinkPop::OnWorkerEnded(CLookupJob& job, const std::vector<LinkCountReport>& reports) {
    // An engine's last text shows at once when it ends.
    for (CStatusText& line : m_countLines)
        line.Flush();
    // The slot is found by the job itself, so a worker never empties a newer lookup's slot.
    for (auto& slot : m_pJobs)
        if (slot.get() == &job)
            slot.reset();
    // A slot is empty when its worker has ended, its job was aborted or its count came from the
    // cache, so one test covers all three.
    bool bAllEnded = true;
    for (const auto& slot : m_pJobs)
        bAllEnded = bAllEnded && !slot;
    if (bAllEnded)
        if (QPushButton* go = GoButton())
            go->setText(kGoText);
    // Delivered inside the same UI-thread call, so no new lookup can start in between.
    // lParam tells where the count ends: a count may hold "&" ("&nbsp;"), the site too.
    for (const LinkCountReport& r : reports)
        SendMessage(CPageMessage{WM_LINKPOP_COUNT, r.engine, static_cast<intptr_t>(r.count.size()),
                                 r.count + "&" + job.m_strKey});
}

// ---- messages ---------------------------------------------------------------------------------

intptr_t CLinkPop::WindowProc(const CPageMessage& msg) {
    switch (msg.message) {
    case WM_LOOKUP_STATUS:
        // Status messages of another kind go on to the base class.
        if (msg.wParam == kStatusText) {
            OnStatusText(msg.text);
            return 0;
        }
        break;
    case WM_LINKPOP_COUNT:
        OnResult(msg.wParam, msg.lParam, msg.text);
        return 0;
    case WM_LINKPOP_STORE:
        OnStore(msg.text);
        return 0;
    case WM_LINKPOP_SHOW_CACHED:
        OnShowCached();
        return 0;
    default:
        break;
    }
    return CPropertyPage::WindowProc(msg);
}

void CLinkPop::OnStatusText(const std::string& text) {
    // Many of these come per lookup: only the one field is touched.
    const int engine = EngineOfText(text);
    // An engine's progress text uses the same field as its final count. The member is set along
    // with the line, so that the next UpdateData(false) does not bring back an older text.
    if (engine >= 0) {
        m_strCounts[engine] = StatusPart(text);
        m_countLines[engine].Set(m_strCounts[engine]);
    } else {
        m_strStatus = StatusPart(text);
        m_statusLine.Set(m_strStatus);
    }
}

void CLinkPop::SetBar(int engine, int n) {
    QProgressBar* bar = Bar(engine);
    if (!bar)
        return;
    // The range is worked out again at each call, so a changed chart range takes effect with the
    // next count shown.
    const int range = BarRangeOf(m_nBarRange);
    // A toolkit bar of range 0..0 would show "busy"; 0..1 at 0 shows empty as it should.
    bar->setRange(0, std::max(range, 1));
    bar->setValue(BarPositionOf(n, range));
}

void CLinkPop::OnResult(intptr_t engine, intptr_t countLength, const std::string& text) {
    UpdateData(true);
    std::string count, site;
    // A message that cannot be split is dropped before any count, bar or cache entry changes.
    if (!SplitCountMessage(text, countLength, count, site))
        return;
    // Commas go before the number is read, so "1,234" is parsed and shown as 1234.
    std::erase(count, ',');
    int n = LeadingInt(count);
    if (n == -1) {
        count = "Aborted!";
        n = 0;
    }
    if (engine >= 0 && engine < kEngineCount) {
        m_strCounts[engine] = count;
        SetBar(static_cast<int>(engine), n);
    }
    m_strSite = site;
    // The fields must be written before the store message is sent, because OnStore begins by
    // reading them back into the members.
    UpdateData(false);
    SendMessage(CPageMessage{WM_LINKPOP_STORE, 0, 0, site});
}

void CLinkPop::OnStore(const std::string& strSite) {
    UpdateData(true);
    std::vector<std::string> names, counts;
    // Each result stores the whole row of four. While other engines are still working their counts
    // may be blank or progress texts; a later result for the same site refills the same cache
    // entry.
    for (int i = 0; i < kEngineCount; ++i) {
        names.emplace_back(EngineName(i));
        counts.push_back(m_strCounts[i]);
    }
    m_cache.Store(strSite, names, counts);
}

void CLinkPop::OnShowCached() {
    UpdateData(true);
    // A running lookup uses the count fields, so cached counts are not put over them.
    if (IsRunning())
        return;
    m_strAddress = NormaliseAddress(m_strAddress);
    std::vector<std::string> names, counts;
    if (!m_cache.Lookup(m_strAddress, names, counts) || counts.size() < kEngineCount)
        return;
    // The counts are gathered first and shown only if all four are plain; one that is not leaves
    // the page as it was. StartLookupFor, by contrast, takes the usable ones singly.
    std::string shown[kEngineCount];
    int values[kEngineCount] = {};
    for (int i = 0; i < kEngineCount; ++i) {
        const std::optional<std::string> plain =
            PlainCount(counts[static_cast<size_t>(i)], values[i]);
        if (!plain)
            return;
        shown[i] = *plain;
    }
    for (int i = 0; i < kEngineCount; ++i) {
        m_strCounts[i] = shown[i];
        SetBar(i, values[i]);
    }
    m_strSite = m_strAddress;
    UpdateData(false);
}

// ---- buttons ------------------------------------------------------------------------------

void CLinkPop::OnWipeCache() {
    if (AfxMessageBox("Clear all cache?", MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return;
    m_cache.Wipe();
    // The address list is cleared together with the cache unless this setting is 0.
    if (Profile().GetProfileInt("Settings", "Clear Link Pop DDL", 1) == 0)
        return;
    if (QComboBox* box = AddressBox()) {
        const QSignalBlocker block(box);
        box->clear();
    }
    // An emptied list stays empty after a restart.
    Profile().WriteProfileInt("Link Pop", "Count", 0);
}

void CLinkPop::OnDetails() {
    UpdateData(true);
    const bool bGrey = m_strAddress.empty();
    QMenu* menu = BuildPopupMenu(LinkPopMenu(), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const int id = a->data().toInt();
        if (bGrey)
            a->setEnabled(false);
        // The menu's commands take the same route as the page's others, to the handlers mapped in
        // the constructor.
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    QWidget* button = GetDlgItem(IDC_DETAILS);
    const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height())) : QPoint();
    // popup returns at once, so the menu outlives this function. It deletes itself when closed,
    // and the QPointer then becomes null, which is how OpenMenu tells that no menu is open.
    m_pMenu = menu;
    menu->popup(at);
}

// The normalised address stays in the member, but the field on screen is not rewritten here.
std::string CLinkPop::DetailsUrl(int engine) {
    UpdateData(true);
    m_strAddress = NormaliseAddress(m_strAddress);
    return LinkPopQueryUrl(engine, EngineHost(engine), m_strAddress);
}

void CLinkPop::OnOpenEngine(int engine) {
    LaunchUrl(DetailsUrl(engine), SW_SHOW);
}
