#include "keywords/keyword_page.h"

#include "common/text.h"
#include "keywords/big_list.h"
#include "keywords/keyword_actions.h"
#include "keywords/suggestion_sources.h"
#include "net/messages.h"
#include "platform/data_folder.h"
#include "platform/file_problem.h"
#include "platform/prompter.h"
#include "platform/property_sheet.h"
#include "platform/settings_store.h"
#include "platform/text_conv.h"
#include "resources/cobrand.h"
#include "resources/dialog_105.h"
#include "resources/menu_options.h"
#include "resources/strings.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

enum : int {
    IDC_SEED = 1014,
    IDC_USE_LOCAL = 1051,
    IDC_LOG_TO_DB = 1052,
    IDC_TIPS = 1054,
    IDC_TITLE = 1047,
    IDC_MENU = 1006,
    IDC_WIPE_CACHE = 1016,
    IDC_SHOWN_KEYWORD = 1030,
    IDC_RESULTS = 1002,
    IDC_STATUS = 1010,
    IDC_USE_UK = 1062,
};

// IsRunning compares the button's caption with this text, so the caption decides whether the next
// click starts or aborts. The template's own caption has to match it too, apart from case, since
// OnInitDialog does not set it.
constexpr const char kGoText[] = "Go!";
constexpr const char kAbortText[] = "Abort!";

// Plain substitution of the first "%s", not printf, so a percent sign in the name does no harm; a
// format without "%s" comes back unchanged. "Related Searches (%s)" with "Overture UK" gives
// "Related Searches (Overture UK)".
std::string WithName(const char* format, const std::string& name) {
    std::string out = format;
    const size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, name);
    return out;
}

// Where "Tips && Tricks" leads: the co-brand partner's tips page.
// Co-brand link 3, or the program's own "more" page when the build leaves it empty.
std::string TipsAndTricksUrl() {
    const std::string& link = CobrandLink(3);
    return link.empty() ? SiteLink("more") : link;
}

CProfileAccessOf<SettingsStore> ProfileAccess() {
    return CProfileAccessOf<SettingsStore>(Profile());
}

} // namespace

// m_pList is still null while the commands are mapped; the lambdas read it when they run, after
// CreateControl has set it.
CKeywordPage::CKeywordPage() : CPropertyPage(DialogTemplate105()), m_statusLine(this, IDC_STATUS) {
    m_nUseLocal = Profile().GetProfileInt("Settings", "Use Local", 0);

    MapCommand(IDC_GO, [this] { OnGo(); });
    MapCommand(IDC_MENU, [this] { OnMenu(); });
    MapCommand(IDC_WIPE_CACHE, [this] { OnWipeCache(); });
    MapCommand(ID_COPY_LIST, [this] { CopyTheList(*m_pList); });
    MapCommand(ID_COPY_SELECTION, [this] { CopySelection(*m_pList); });
    MapCommand(ID_COPY_TO_KPAD, [this] { CopyToKpad(*m_pList, GetSheet()); });
    MapCommand(ID_COPY_ALL_TO_KPAD, [this] { CopyAllToKpad(*m_pList, GetSheet()); });
    // Only this command passes on the UK choice, so it refreshes m_nUk from the dialog first and
    // stays out of the loop below.
    MapCommand(ID_OPEN_OVERTURE, [this] {
        if (!m_pList->HasSelectedRow())
            return;
        UpdateData(true);
        OpenInSearchSite(ID_OPEN_OVERTURE, *m_pList, m_nUk != 0);
    });
    // id is captured by value because the loop variable is gone by the time a command runs.
    for (int id : {ID_OPEN_LYCOS, ID_OPEN_TEOMA, ID_OPEN_ALTAVISTA, ID_OPEN_DMOZ, ID_OPEN_EXCITE,
                   ID_OPEN_GOOGLE, ID_OPEN_LOOKSMART, ID_OPEN_YAHOO})
        MapCommand(id, [this, id] { OpenInSearchSite(id, *m_pList, false); });
}

CKeywordPage::~CKeywordPage() {
    // No worker reaches this page from here on; its job ends silently.
    CloseLink();
    if (m_pJob)
        AbortLookup(*m_pJob);
    // The path is built exactly as in OnInitDialog, so the name must not change in between. For a
    // tab that was never initialised the cache is not loaded, and Save returns without touching
    // the file.
    const std::string path = DataFolder() + CacheFileName(m_strSourceName);
    m_cache.Save(path, [&path](const std::string& text) { ReportFileProblem(path, text); });
}

// Sets m_pList, which OnInitDialog and the commands use without a check, so the dialog template
// must contain IDC_RESULTS.
QWidget* CKeywordPage::CreateControl(const DlgItem& item, QWidget* parent) {
    if (item.id == IDC_RESULTS) {
        m_pList = new CBigList(parent);
        m_pList->SetOwnerPage(this);
        return m_pList;
    }
    return nullptr;
}

QComboBox* CKeywordPage::SeedBox() const {
    return Item<QComboBox>(IDC_SEED);
}

QPushButton* CKeywordPage::GoButton() const {
    return Item<QPushButton>(IDC_GO);
}

// The caption is the state: "Abort!" means running, "Go!" in any case means idle. A missing button
// counts as idle.
bool CKeywordPage::IsRunning() const {
    const QPushButton* go = GoButton();
    return go && !EqualNoCase(ToLocal(go->text()), kGoText);
}

void CKeywordPage::DoDataExchange(CDataExchange& dx) {
    // Settles the status line before its text is exchanged, so that an update still held there
    // neither escapes a read nor overwrites what is written below.
    m_statusLine.Flush();
    DDX_Text(dx, IDC_SEED, m_strSeed);
    DDX_Text(dx, IDC_STATUS, m_strStatus);
    DDX_Text(dx, IDC_SHOWN_KEYWORD, m_strShownKeyword);
    DDX_Text(dx, IDC_TITLE, m_strTitle);
    DDX_Check(dx, IDC_USE_LOCAL, m_nUseLocal);
    DDX_Check(dx, IDC_USE_UK, m_nUk);
}

bool CKeywordPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();

    // Initialise has to precede Load, which would otherwise return NotReady. It also runs when
    // loading is skipped, because Store and Save need an initialised cache.
    m_cache.Initialise(Profile().GetProfileInt("Settings", "History Size", 20));
    if (Profile().GetProfileInt("Settings", "Clear Cache at Start", 0) == 0) {
        const std::string path = DataFolder() + CacheFileName(m_strSourceName);
        m_cache.Load(
            path, [](const std::string& text) { AfxMessageBox(text); },
            [&path](const std::string& text) { ReportFileProblem(path, text); });
    }

    m_tips.Attach(Item<QLabel>(IDC_TIPS));
    m_tips.SetLinkUrl(TipsAndTricksUrl());

    m_pList->SetColumns({"SlNo.", "Words", "Count"});
    m_pList->setFont(m_pList->ListFont());

    if (QComboBox* seed = SeedBox()) {
        // The drop-down height of the template is the list's, not the box's.
        seed->setFixedHeight(seed->sizeHint().height());
        seed->setMaxVisibleItems(10);
        // No inline completion: a typed seed must not turn into a history entry.
        seed->setCompleter(nullptr);
        // Qt emits activated only for a choice made by the user, so the setCurrentIndex in
        // FillSeedBox does not end up here.
        connect(seed, &QComboBox::activated, this, [this] { OnSeedChosen(); });
    }
    LoadHistory();

    // The outer columns take 60 each and 10 stays spare: an inner width of 400 gives the words
    // 270. Below 130 the result would be negative, hence the floor of 0.
    const int width = m_pList->width() - 2 * m_pList->frameWidth();
    m_pList->setColumnWidth(0, 60);
    m_pList->setColumnWidth(1, std::max(0, width - 130));
    m_pList->setColumnWidth(2, 60);

    m_strTitle = WithName("Related Searches (%s)", m_strSourceName);

    for (int id : {IDC_USE_UK, IDC_USE_LOCAL, IDC_LOG_TO_DB})
        if (QWidget* w = GetDlgItem(id))
            w->hide();
    // Has to come before UpdateData(false): the hidden check box still takes part in the exchange,
    // and the next UpdateData(true) reads m_nUk back from it.
    m_nUk = m_strSourceName == kSourceOvertureUk ? 1 : 0;

    UpdateData(false);
    // Posted so that initialisation finishes first; the newest history entry then shows its rows
    // if they are cached.
    PostMessage(CPageMessage{WM_KEYWORD_SHOW_CACHED, 0, 0, {}});

    if ((m_strSourceName == kSourceOverture || m_strSourceName == kSourceOvertureUk) && GetSheet())
        GetSheet()->SetTitle(std::string(kSheetCaption) + " [" + CobrandLabel() + "]");
    return true;
}

bool CKeywordPage::OnSetActive() {
    // With one list shared by all tabs, another tab may have changed the history since this one
    // was last shown.
    LoadHistory();
    return CPropertyPage::OnSetActive();
}

bool CKeywordPage::OnKillActive() {
    return CPropertyPage::OnKillActive();
}

// ---- history ------------------------------------------------------------------------------

void CKeywordPage::FillSeedBox(const std::vector<std::string>& entries) {
    QComboBox* seed = SeedBox();
    if (!seed)
        return;
    // Clearing and refilling change the current index and text several times; the block keeps
    // slots from seeing those passing states.
    const QSignalBlocker block(seed);
    seed->clear();
    for (const std::string& e : entries)
        seed->addItem(FromLocal(e));
    // m_strSeed follows the box, so a later UpdateData(false) does not write an older seed back.
    // An empty list leaves m_strSeed as it was, which is why OnWipeCache clears it itself.
    if (seed->count() > 0) {
        seed->setCurrentIndex(0);
        m_strSeed = ToLocal(seed->currentText());
    }
}

void CKeywordPage::LoadHistory() {
    auto access = ProfileAccess();
    FillSeedBox(LoadSeedHistory(access, m_strSourceName));
}

void CKeywordPage::AddToHistory() {
    QComboBox* seed = SeedBox();
    if (!seed)
        return;
    // The box's items, not the store, are the starting list, and AddToSeedHistory writes the whole
    // list back. The box must therefore mirror the stored section, or entries missing from it are
    // lost.
    std::vector<std::string> list;
    for (int i = 0; i < seed->count(); ++i)
        list.push_back(ToLocal(seed->itemText(i)));
    auto access = ProfileAccess();
    if (AddToSeedHistory(access, m_strSourceName, m_cache.HistorySize(), list,
                         ToLocal(seed->currentText())))
        FillSeedBox(list);
}

// ---- Go and Abort ---------------------------------------------------------------------------

void CKeywordPage::OnGo() {
    UpdateData(true);
    QPushButton* go = GoButton();
    if (IsRunning()) {
        // The button and the job are reset here because an aborted lookup does not call
        // OnLookupEnded.
        if (m_pJob)
            AbortLookup(*m_pJob);
        go->setText(kGoText);
        m_pJob.reset();
        m_strStatus = "aborted";
        UpdateData(false);
    } else {
        m_strSeed = Trim(m_strSeed);
        // A hit fills m_words and m_counts, the same arrays a finished worker fills, so
        // OnResultsReady serves both routes. A miss leaves them alone.
        if (m_cache.Lookup(m_strSeed, m_words, m_counts))
            PostMessage(CPageMessage{WM_KEYWORD_ROWS_READY, 0, 0, m_strSeed});
        else
            StartWorker(m_strSeed);
    }
    // Runs after an abort as well, so the text in the box moves to the top of the history either
    // way.
    AddToHistory();
}

void CKeywordPage::StopWork() {
    if (IsRunning())
        OnGo();
}

void CKeywordPage::StartWorker(const std::string& strSeed) {
    auto job = std::make_shared<CLookupJob>();
    // Read for each lookup, so a changed setting takes effect at the next Go.
    const bool bBackup = Profile().GetProfileInt("Settings", "GoTo Backup URL", 0) != 0;
    job->SetUrl(SuggestionQueryUrl(m_strSourceName, m_nUk != 0, bBackup, strSeed));
    job->SetKey(strSeed);
    // The worker reaches the page only through this link, and reads the URL and key from the job,
    // so all three are set before StartLookup.
    job->m_pPage = GetLink();
    m_pJob = job;
    GoButton()->setText(kAbortText);
    // The callback runs on the UI thread and only while this page's window exists.
    StartLookup(job, [this](CLookupJob& j) {
        KeywordWorker(
            j, [this](CLookupJob& done, CKeywordReport& report) { OnLookupEnded(done, report); });
    });
}

void CKeywordPage::OnLookupEnded(CLookupJob& job, CKeywordReport& report) {
    if (QPushButton* go = GoButton())
        go->setText(kGoText);
    // Compares identity, so that the end of one job cannot drop the handle of another that has
    // taken its place.
    if (m_pJob.get() == &job)
        m_pJob.reset();
    if (report.message == 0)
        return;
    // The message carries only the seed. Rows and failure text must be in the members before it
    // goes out, since the handlers read them there.
    if (report.message == WM_KEYWORD_ROWS_READY) {
        m_counts = std::move(report.counts);
        m_words = std::move(report.words);
    }
    m_strFailure = report.strFailure;
    SendMessage(CPageMessage{report.message, 0, 0, report.strKey});
}

// ---- messages ---------------------------------------------------------------------------------

intptr_t CKeywordPage::WindowProc(const CPageMessage& msg) {
    switch (msg.message) {
    case WM_LOOKUP_STATUS:
        // Many of these come per lookup: only the status line is touched.
        if (msg.wParam == kStatusText) {
            // Kept in step with the label; otherwise the next UpdateData(false) would bring the
            // older text back.
            m_strStatus = msg.text;
            m_statusLine.Set(msg.text);
        }
        break;
    case WM_KEYWORD_ROWS_READY:
        OnResultsReady(msg.text);
        break;
    case WM_KEYWORD_SHOW_CACHED:
        OnShowCached();
        break;
    case WM_KEYWORD_NO_SUGGESTIONS:
        OnNoSuggestions(msg.text);
        break;
    case WM_KEYWORD_TOOL_DOWN:
        OnToolDown();
        break;
    default:
        break;
    }
    return CPropertyPage::WindowProc(msg);
}

std::string CKeywordPage::NoSuggestionsText() const {
    if (m_nUseLocal && IsOvertureSource(m_strSourceName))
        return "Sorry!, no suggestions were found in the local database.";
    return WithName("Sorry!, the %s search engine has no suggestions for this word(s)",
                    m_strSourceName);
}

std::string CKeywordPage::ToolDownText() const {
    return WithName("The %s tool seems to be down! Please try after some time.", m_strSourceName);
}

void CKeywordPage::OnResultsReady(const std::string& strSeed) {
    // A private copy, since the parameter is a reference and UpdateData rewrites the page's string
    // members.
    const std::string seed = strSeed;
    m_pList->SetRows({}, {});
    // Word i belongs to count i, so lists of unequal length are not shown: 3 words with 2 counts
    // end in the no-suggestions text.
    if (!m_counts.empty() && m_counts.size() == m_words.size()) {
        m_pList->SetRows(m_words, m_counts);
        UpdateData(true);
        m_strStatus = kKeywordHint;
        // The seed is trimmed because OnGo looks it up trimmed. After a cache hit this stores the
        // same rows again, which does not mark the cache as changed.
        m_cache.Store(Trim(seed), m_words, m_counts);
        m_strShownKeyword = seed;
        UpdateData(false);
    } else {
        UpdateData(true);
        m_strShownKeyword = seed;
        m_strStatus = NoSuggestionsText();
        UpdateData(false);
    }
}

void CKeywordPage::OnNoSuggestions(const std::string& strSeed) {
    UpdateData(true);
    m_strStatus = NoSuggestionsText();
    m_strShownKeyword = Trim(strSeed);
    UpdateData(false);
    m_pList->SetRows({}, {});
}

void CKeywordPage::OnToolDown() {
    UpdateData(true);
    m_strStatus = ToolDownText();
    // The reason stays in view after the tab's own text.
    if (!m_strFailure.empty())
        m_strStatus += " " + m_strFailure;
    m_strFailure.clear();
    UpdateData(false);
    const std::string note = m_toolDownNote ? m_toolDownNote() : std::string();
    if (note.empty())
        return;
    // Once the worker's send has returned: a box waits for the user.
    QTimer::singleShot(0, this, [this, text = ToolDownText() + "\n\n" + note] {
        if (!GetSheet() || !GetSheet()->IsEnding())
            AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    });
}

void CKeywordPage::OnSeedChosen() {
    PostMessage(CPageMessage{WM_KEYWORD_SHOW_CACHED, 0, 0, {}});
}

void CKeywordPage::OnShowCached() {
    const QComboBox* seed = SeedBox();
    if (!seed)
        return;
    // Probes with local lists so that m_words and m_counts keep their rows. Go is pressed only for
    // cached seeds, so choosing an uncached one starts no fetch. Lookup can also succeed without
    // yielding a complete row, hence the check for empty words.
    std::vector<std::string> words, counts;
    if (m_cache.Lookup(Trim(ToLocal(seed->currentText())), words, counts) && !words.empty())
        PostCommand(IDC_GO);
}

void CKeywordPage::LookUpSelected() {
    if (!m_pList || !m_pList->HasSelectedRow())
        return;
    // OnGo begins by reading the box, so the word has to be written into the control before the
    // command is posted; reading first preserves the other fields.
    UpdateData(true);
    m_strSeed = m_pList->SelectedWord();
    UpdateData(false);
    PostCommand(IDC_GO);
}

// ---- buttons ------------------------------------------------------------------------------

void CKeywordPage::OnMenu() {
    QWidget* button = GetDlgItem(IDC_MENU);
    const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height())) : QPoint();
    // A chosen item returns through OnCommand to the handlers mapped in the constructor. m_pMenu
    // is a QPointer and turns null when the menu deletes itself.
    m_pMenu = PopupOptionsMenu(this, at, !m_pList->HasSelectedRow(),
                               [this](int nCommand) { OnCommand(nCommand); });
}

void CKeywordPage::OnWipeCache() {
    if (AfxMessageBox("Clear all cache?", MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return;
    // Empties the cache in memory only; the file is rewritten when the destructor saves.
    m_cache.Wipe();
    auto access = ProfileAccess();
    WipeSeedHistory(access, m_strSourceName);
    // The tab's own list is now empty. With one list for all tabs the shared entries stay, and
    // the box must hold them: the next Go writes the box back and would otherwise replace them.
    LoadHistory();
    // The entries stay in the drop-down while the edit line is emptied, and m_strSeed is cleared
    // to match it.
    if (QComboBox* seed = SeedBox()) {
        const QSignalBlocker block(seed);
        seed->clearEditText();
        m_strSeed.clear();
    }
}
