#include "sitepop/ved_ere_page.h"

#include "common/archive.h"
#include "common/list_marks.h"
#include "common/text.h"
#include "controls/launch_url.h"
#include "net/fetch_page.h"
#include "net/messages.h"
#include "platform/clipboard.h"
#include "platform/data_folder.h"
#include "platform/file_problem.h"
#include "platform/prompter.h"
#include "platform/property_sheet.h"
#include "platform/text_conv.h"
#include "resources/dialog_185.h"
#include "resources/endpoints.h"
#include "resources/menu_spypop.h"
#include "sitepop/alexa_details.h"

#include <QPushButton>

#include <algorithm>

namespace {

enum : int {
    IDC_GO = 1001,
    IDC_SITE_LIST = 1002,
    IDC_STATUS = 1010,
    IDC_MENU = 1018,
    IDC_ADD = 1023,
    IDC_URL = 1037,
};

constexpr int kSiteByteLimit = 48000;

std::string SiteListPath() {
    return DataFolder() + kSiteListFileName;
}

// A site worth listing: blanks alone would make a row nobody can look up.
bool IsBlank(const std::string& s) {
    return Trim(s).empty();
}

// Only the pair is cut, and nothing takes its place: "a\r\nb" becomes "ab", while a lone "\r" or
// "\n" stays.
std::string CutCrLf(std::string text) {
    ReplaceAll(text, "\r\n", "");
    return text;
}

bool Contains(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

std::string AlexaDetailsUrl(const std::string& strSite) {
    return AlexaDetailsUrlFor(Endpoints().alexaDetails, strSite);
}

void SitePopWorker(CLookupJob& job, const std::function<void(CLookupJob&)>& onEnd) {
    FetchAndReport(job, onEnd);
}

CVedErePage::CVedErePage() : CPropertyPage(DialogTemplate185()), m_statusLine(this, IDC_STATUS) {
    MapCommand(IDC_GO, [this] { OnGo(); });
    MapCommand(IDC_ADD, [this] { OnAdd(); });
    MapCommand(IDC_MENU, [this] { OnMenu(); });
    // The menu's ids share this map with the buttons, since OnMenu posts the chosen id as a
    // command.
    MapCommand(ID_SITE_DELETE, [this] { OnDelete(); });
    MapCommand(ID_SITE_CLEAR_ALL, [this] { OnClearAll(); });
    MapCommand(ID_SITE_CHECK_AGAIN, [this] { OnCheckAgain(); });
    MapCommand(ID_SITE_SORT_SITE, [this] { SortSites(kSortBySite); });
    MapCommand(ID_SITE_SORT_RANK, [this] { SortSites(kSortByRank); });
    MapCommand(ID_SITE_SORT_LINKS, [this] { SortSites(kSortByLinks); });
    MapCommand(ID_SITE_COPY_SELECTION, [this] { OnCopySelection(); });
    MapCommand(ID_SITE_COPY_ALL, [this] { OnCopyAll(); });
    MapCommand(ID_SITE_BROWSE, [this] { OnBrowseWebsite(); });
    MapCommand(ID_SITE_ALEXA_DATA, [this] { OnOpenAlexaData(); });
}

CVedErePage::~CVedErePage() {
    // No worker reaches this page from here on; its job ends silently.
    CloseLink();
    // The last change reaches the disk before the program ends.
    if (m_saver)
        FlushSave();
    if (m_pJob)
        AbortLookup(*m_pJob);
    // The control is not deleted here and still holds this page as its host, so it must let go
    // before the page is gone.
    if (m_list)
        m_list->SetHost(nullptr);
}

QWidget* CVedErePage::CreateControl(const DlgItem& item, QWidget* parent) {
    if (item.id != IDC_SITE_LIST)
        return nullptr;
    m_list = new CStripedList(&EqualNoCase, item.style, parent);
    m_list->SetMarkRule(&ListMark);
    m_list->SetHost(this);
    return m_list;
}

QPushButton* CVedErePage::GoButton() const {
    return Item<QPushButton>(IDC_GO);
}

// The button's caption is the running state: OnGo sets it to Abort, and an abort or the end of the
// lookup sets it back. Changing the caption anywhere else would change what the next click does.
bool CVedErePage::IsRunning() const {
    const QPushButton* go = GoButton();
    return go && !EqualNoCase(ToLocal(go->text()), kSitePopGo);
}

void CVedErePage::DoDataExchange(CDataExchange& dx) {
    // A progress text still held by the status line goes out before the exchange touches the same
    // control.
    m_statusLine.Flush();
    DDX_Text(dx, IDC_URL, m_strUrl);
    DDX_Text(dx, IDC_STATUS, m_strStatus);
}

bool CVedErePage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pageFont = QFont("Arial");
    m_pageFont.setPixelSize(16);
    m_pageFont.setBold(true);

    m_list->InsertColumn(0, "SlNo.", CStripedList::kLeft, 60);
    m_list->InsertColumn(1, "Rank", CStripedList::kLeft, 60);
    m_list->InsertColumn(2, "Site URL", CStripedList::kLeft, 60);
    m_list->InsertColumn(3, "Links", CStripedList::kLeft, 60);
    m_list->SetExtendedStyle(CStripedList::kExFullRowSelect | CStripedList::kExSubItemImages);
    m_list->SetListFont(m_list->m_font, true);
    m_list->SetColumnWidth(0, 60);
    m_list->SetColumnWidth(1, 60);
    // The other three columns take 180, and 10 is left over: a client width of 500 gives this one
    // 310.
    m_list->SetColumnWidth(2, m_list->GetClientWidth() - 190);
    m_list->SetColumnWidth(3, 60);

    // The write function uses only its arguments, as it runs on the writer's thread. The failure
    // callback holds the page's link rather than the page, and posts a message so that the report
    // is made on the UI thread.
    m_saver = std::make_unique<CBackgroundWrite>(
        [](const std::string& path, const std::string& bytes, std::string& problem) {
            return SaveSiteListFile(path, bytes, &problem);
        },
        [link = GetLink()] {
            if (link)
                link->Post(CPageMessage{WM_USER, kSitePopSaveFailed, 0, {}});
        });
    // Comes after the writer is made: a damaged file is saved again while loading, and
    // SaveSiteList does nothing without a writer.
    LoadSiteList();
    return true;
}

// ---- rows -------------------------------------------------------------------------------------

void CVedErePage::SetRowTexts(int nRow, const CSiteRow& row) {
    // The columns do not follow the order of the fields: rank comes before site. Column 0, the row
    // number, is left to the caller.
    m_list->SetItemText(nRow, 1, row.rank);
    m_list->SetItemText(nRow, 2, row.site);
    m_list->SetItemText(nRow, 3, row.links);
}

void CVedErePage::Renumber(int nFrom) {
    std::vector<std::string> numbers;
    // In a list of five, nFrom 3 writes "4" and "5" to the last two rows.
    for (int i = std::max(nFrom, 0); i < m_list->GetItemCount(); ++i)
        numbers.push_back(std::to_string(i + 1));
    m_list->SetItemTexts(std::max(nFrom, 0), 0, numbers);
}

int CVedErePage::CurrentRow() const {
    if (!m_list)
        return -1;
    // The control's current item is checked against the row count, so callers can use any result
    // but -1 as a row number.
    const int m = m_list->m_nCurItem;
    return m >= 0 && m < m_list->GetItemCount() ? m : -1;
}

void CVedErePage::AddOrUpdateSite(const std::string& strSite, int nRank, int nLinks,
                                  bool bKeepExisting) {
    if (!m_list)
        return;
    const std::string rank = RankText(nRank);
    const std::string links = LinksText(nLinks);
    int row = m_rows.Find(strSite);
    // A site already listed with bKeepExisting set is neither updated nor appended, only scrolled
    // to and selected. When the list is full, Append fails, row stays -1 and the control is left
    // alone.
    const bool bUpdate = row >= 0 && !bKeepExisting;
    const bool bAppend = row < 0 && m_rows.Append({strSite, rank, links});
    if (bUpdate)
        m_rows.SetFigures(static_cast<size_t>(row), rank, links);
    // The disk works while the list control and the window show the change.
    SaveSiteList();
    if (bUpdate) {
        m_list->SetItemText(row, 1, rank);
        m_list->SetItemText(row, 3, links);
    } else if (bAppend) {
        // The control has not grown yet, so its count is the number Append just gave the new row
        // in the model.
        row = m_list->GetItemCount();
        m_list->InsertItem(row, std::to_string(row + 1));
        SetRowTexts(row, {strSite, rank, links});
    }
    if (row >= 0) {
        m_list->EnsureVisible(row);
        m_list->SetItemSelected(row, true);
    }
}

void CVedErePage::SaveSiteList() {
    // m_bKeepFile is set when loading was refused; from then on changes live in memory only and
    // the file stays as it is.
    if (!m_list || m_bKeepFile || !m_saver)
        return;
    m_saver->Write(SiteListPath(), m_rows.Bytes());
}

void CVedErePage::FlushSave() {
    if (!m_saver)
        return;
    m_saver->Flush();
    // Reported directly instead of waiting for the posted message, which cannot arrive once the
    // destructor has closed the link.
    ReportSaveFailure();
}

bool CVedErePage::SavePending() const {
    return m_saver && !m_saver->Idle();
}

void CVedErePage::ReportSaveFailure() {
    if (!m_saver)
        return;
    if (const auto failure = m_saver->TakeFailure())
        ReportFileProblem(failure->first, failure->second);
}

void CVedErePage::LoadSiteList() {
    std::vector<CSiteRow> rows;
    std::string problem;
    const SiteFileStatus status = LoadSiteListFile(SiteListPath(), rows, &problem);
    // The page goes on working after a refusal, but m_bKeepFile stops later saves.
    if (status == SiteFileStatus::Refused) {
        m_bKeepFile = true;
        ReportFileProblem(SiteListPath(), problem);
    }
    std::vector<std::vector<std::string>> table;
    table.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        table.push_back({std::to_string(i + 1), rows[i].rank, rows[i].site, rows[i].links});
    // The table is copied from rows before Assign takes them, and both get the same order, so row
    // numbers agree from the start.
    m_list->SetRows(std::move(table));
    m_rows.Assign(std::move(rows));
    if (status == SiteFileStatus::Damaged) {
        AfxMessageBox(ArchiveEndOfFileText(), MB_OK | MB_ICONEXCLAMATION);
        // The rows that could be read are on screen: keep them on disk too.
        if (m_rows.Size() > 0)
            SaveSiteList();
    }
}

// ---- Go and Abort ---------------------------------------------------------------------------

void CVedErePage::StopWork() {
    if (IsRunning())
        OnGo();
}

void CVedErePage::OnGo() {
    UpdateData(true);
    QPushButton* go = GoButton();
    if (!go)
        return;
    // The same button aborts. Dropping m_pJob here also means that a later lookup is not mistaken
    // for this one.
    if (IsRunning()) {
        if (m_pJob)
            AbortLookup(*m_pJob);
        m_pJob.reset();
        go->setText(kSitePopGo);
        m_strStatus = kSitePopHint;
        UpdateData(false);
        return;
    }
    m_strUrl = WithoutHttpPrefix(m_strUrl);
    if (IsBlank(m_strUrl))
        return;
    auto job = std::make_shared<CLookupJob>();
    job->SetUrl(AlexaDetailsUrl(m_strUrl));
    // The job carries its own copy of the site: the user may edit the URL field while the lookup
    // runs, and the reply must still go to the site that was asked for.
    job->SetKey(m_strUrl);
    job->m_pPage = GetLink();
    job->m_nByteLimit = kSiteByteLimit;
    // Set before the start, so that an abort and the check in OnLookupEnded find the job.
    m_pJob = job;
    go->setText(kSitePopAbort);
    // The callback runs on the UI thread and only while this page's window exists.
    StartLookup(job, [this](CLookupJob& j) {
        SitePopWorker(j, [this](CLookupJob& done) { OnLookupEnded(done); });
    });
}

void CVedErePage::OnLookupEnded(CLookupJob& job) {
    m_statusLine.Flush();
    // The button first: a message box shown for the reply must find the page idle.
    if (QPushButton* go = GoButton())
        go->setText(kSitePopGo);
    // Only the job that ended is dropped; a newer one started since must stay.
    if (m_pJob.get() == &job)
        m_pJob.reset();
    // After any other ending the button is ready again and the list is unchanged.
    if (job.m_strStatus != kDownloadComplete)
        return;
    // lParam tells where the site ends, so a "!" inside the site does not cut it.
    const std::string& site = job.m_strKey;
    // Site "abc" and body "xyz" travel as "abc!xyz" with lParam 3, the place of the separator.
    SendMessage(CPageMessage{WM_USER, kSitePopResult, static_cast<intptr_t>(site.size()),
                             site + "!" + job.m_strBody});
}

// ---- messages ---------------------------------------------------------------------------------

intptr_t CVedErePage::WindowProc(const CPageMessage& msg) {
    if (msg.message == WM_USER) {
        switch (msg.wParam) {
        case kStatusText:
            // Many of these come per lookup: only the status line is touched.
            m_strStatus = CutCrLf(msg.text);
            m_statusLine.Set(m_strStatus);
            break;
        case kSitePopResult:
            // The row is updated, or the error box answered, before the hint replaces the progress
            // text.
            OnReply(msg);
            // Reads the fields back first, so that text typed during the lookup is not overwritten
            // when UpdateData(false) writes both.
            UpdateData(true);
            m_strStatus = kSitePopHint;
            UpdateData(false);
            break;
        case kSitePopRowClicked:
            OnRowClicked(static_cast<int>(msg.lParam));
            break;
        case kSitePopSaveFailed:
            ReportSaveFailure();
            break;
        default:
            break;
        }
    }
    // The base class gets the message too, whether or not it was handled above.
    return CPropertyPage::WindowProc(msg);
}

void CVedErePage::OnReply(const CPageMessage& msg) {
    std::string site, body;
    const std::string& text = msg.text;
    size_t bang = std::string::npos;
    // lParam counts only if a "!" really stands there; otherwise the first "!" splits the text.
    // For "a!b!x" with lParam 3 the site is "a!b", where a plain search would give "a". Without
    // any "!" both parts stay empty.
    if (msg.lParam > 0 && static_cast<size_t>(msg.lParam) < text.size() &&
        text[static_cast<size_t>(msg.lParam)] == '!')
        bang = static_cast<size_t>(msg.lParam);
    else
        bang = text.find('!');
    if (bang != std::string::npos) {
        site = text.substr(0, bang);
        body = text.substr(bang + 1);
    }
    const AlexaReply reply = ReadAlexaReply(std::move(body));
    switch (reply.outcome) {
    // A site without a rank is listed as well, and in both cases figures already in the row are
    // replaced.
    case AlexaOutcome::NoRank:
    case AlexaOutcome::Details:
        AddOrUpdateSite(site, reply.nRank, reply.nLinks, false);
        break;
    case AlexaOutcome::SoftwareError:
        AfxMessageBox(kAlexaErrorText, MB_OK);
        break;
    case AlexaOutcome::Nothing:
        break;
    }
}

void CVedErePage::OnRowClicked(int nRow) {
    if (!m_list)
        return;
    if (nRow >= 0 && nRow < m_list->GetItemCount())
        m_list->SetItemSelected(nRow, true);
    UpdateData(true);
    // A click outside the rows empties the URL field.
    m_strUrl = nRow >= 0 && nRow < m_list->GetItemCount() ? m_list->GetItemText(nRow, 2) : "";
    UpdateData(false);
}

// ---- buttons and menu -------------------------------------------------------------------------

void CVedErePage::OnAdd() {
    UpdateData(true);
    m_strUrl = WithoutHttpPrefix(m_strUrl);
    if (IsBlank(m_strUrl))
        return;
    // The zeros are for a new row only; a site already listed keeps the figures from its last
    // lookup.
    AddOrUpdateSite(m_strUrl, 0, 0, true);
}

void CVedErePage::OnMenu() {
    QWidget* button = GetDlgItem(IDC_MENU);
    ShowMenu(button ? button->mapToGlobal(QPoint(0, button->height())) : QPoint(), false);
}

void CVedErePage::ShowMenu(const QPoint& globalPos, bool bToSheet) {
    if (m_pMenu)
        m_pMenu->hide();
    // Built for each use and gone once it closes.
    QMenu* menu = BuildPopupMenu(SpyPopMenu(), this);
    const int rows = m_list->GetItemCount();
    const bool noCurrent = CurrentRow() < 0;
    QPointer<CPropertySheet> sheet = GetSheet();
    for (QAction* a : menu->findChildren<QAction*>()) {
        const int id = a->data().toInt();
        if (id == 0)
            continue;
        if ((rows == 0 && Contains(SpyPopItemsNeedingRows(), id)) ||
            (noCurrent && Contains(SpyPopItemsNeedingCurrentRow(), id)))
            a->setEnabled(false);
        // Run once the menu has closed, as a menu's command arrives; the main window hands the
        // list's commands to the page in front.
        connect(a, &QAction::triggered, this, [this, sheet, id, bToSheet] {
            if (!bToSheet)
                PostCommand(id);
            else if (sheet)
                sheet->PostCommand(id);
        });
    }
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    m_pMenu = menu;
    menu->popup(globalPos);
}

// ---- the list's events ------------------------------------------------------------------------

bool CVedErePage::ListTakesEvents() {
    return GetSheet() && GetSheet()->GetActivePage() == this;
}

void CVedErePage::OnListLeftPress(int nRow, bool bDoubleClick) {
    PostMessage(CPageMessage{WM_USER, kSitePopRowClicked, nRow, {}});
    if (bDoubleClick)
        PostCommand(IDC_GO);
}

void CVedErePage::OnListRightPress(const QPoint& globalPos) {
    ShowMenu(globalPos, true);
}

void CVedErePage::OnListHeadingClick(int nColumn) {
    SortSites(nColumn - 1);
}

void CVedErePage::OnDelete() {
    // Read once and used for both model and control, so that the same row leaves each of them.
    const int row = CurrentRow();
    if (row >= 0)
        m_rows.Erase(static_cast<size_t>(row));
    SaveSiteList();
    if (row >= 0) {
        m_list->DeleteItem(row);
        // The rows above keep their numbers.
        Renumber(row);
    }
}

void CVedErePage::OnClearAll() {
    if (AfxMessageBox(kClearAllQuestion, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return;
    m_rows.Clear();
    // The file is not removed: it is replaced by the image of an empty list, a count of zero.
    SaveSiteList();
    m_list->DeleteAllItems();
}

void CVedErePage::OnCheckAgain() {
    // Go looks up the site in the URL field, which a click on a row has filled. During a lookup
    // this command aborts it, as the button would.
    PostCommand(IDC_GO);
}

void CVedErePage::SortSites(int nMode) {
    if (!m_list)
        return;
    m_rows.Sort(nMode);
    SaveSiteList();
    // Texts move between rows; the numbers and the selected places stay.
    const std::vector<CSiteRow>& rows = m_rows.Rows();
    std::vector<std::string> texts(rows.size());
    // Fills one column at a time from the sorted model, reusing the same buffer. The selection
    // stays by position, so a selected third row may show another site afterwards.
    const auto column = [&](std::string CSiteRow::*field, int nCol) {
        for (size_t i = 0; i < rows.size(); ++i)
            texts[i] = rows[i].*field;
        m_list->SetItemTexts(0, nCol, texts);
    };
    column(&CSiteRow::rank, 1);
    column(&CSiteRow::site, 2);
    column(&CSiteRow::links, 3);
}

void CVedErePage::OnCopySelection() {
    // Copies the current row only, even when several rows are selected.
    const int row = CurrentRow();
    if (row < 0)
        return;
    SetClipboardText("URL: http://" + m_list->GetItemText(row, 2) +
                     ", Rank: " + m_list->GetItemText(row, 1));
}

void CVedErePage::OnCopyAll() {
    std::string text = "URL, Rank\r\n";
    // Taken from the model, without the links. An empty list copies just the heading line.
    for (const CSiteRow& row : Rows())
        text += "http://" + row.site + ", " + row.rank + "\r\n";
    SetClipboardText(text);
}

void CVedErePage::OnBrowseWebsite() {
    const int row = CurrentRow();
    if (row >= 0)
        LaunchUrl("http://" + m_list->GetItemText(row, 2), SW_SHOW);
}

void CVedErePage::OnOpenAlexaData() {
    // Works on the text now in the URL field, not on the current row, so the site need not be
    // listed.
    UpdateData(true);
    LaunchUrl(AlexaDetailsUrl(m_strUrl), SW_SHOW);
}
