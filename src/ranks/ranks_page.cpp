#include "ranks/ranks_page.h"

#include "common/csv.h"
#include "common/data_file.h"
#include "controls/launch_url.h"
#include "platform/clipboard.h"
#include "platform/data_folder.h"
#include "platform/prompter.h"
#include "platform/settings_store.h"
#include "platform/text_conv.h"
#include "platform/worker_set.h"
#include "ranks/domain_name.h"
#include "ranks/rank_chart_view.h"
#include "ranks/ranks_lookup.h"
#include "ranks/ranks_model.h"
#include "resources/dialog_201.h"
#include "resources/strings.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// The parts are joined without a separator, so DataFolder() has to end with one.
std::string DatabasePath() {
    return DataFolder() + std::string(kRanksDatabaseName);
}

std::string SitesPath() {
    return DataFolder() + kRanksSitesFileName;
}

// Snapshots kept per list (a setting; at least 1).
int KeptSnapshots() {
    // The same setting, default and range as in UpdateListsCommand; if they differed, a scheduled
    // update would keep another number of snapshots than this page. A setting of 0 gives 1, and
    // 100 gives 30.
    return std::clamp(Profile().GetProfileInt("Ranks", "KeepSnapshots", kDefaultKeptSnapshots), 1,
                      30);
}

// The share of the download done; nullopt while importing or when the size is not known.
std::optional<int> PercentDone(const CUpdateProgress& p) {
    if (p.importing || p.total <= 0)
        return std::nullopt;
    return static_cast<int>(
        std::min<uint64_t>(p.bytes * 100 / static_cast<uint64_t>(p.total), 100));
}

// The figures of the sites in text, from the store (none when it cannot be opened, which
// openError says); returns the line that says how it went.
std::string LookUpIn(const CRanksStore* store, const std::string& openError,
                     const std::string& text, std::vector<CSiteFigures>& rows) {
    const std::vector<std::string> sites = SplitSiteList(text);
    if (!store) {
        for (const std::string& s : sites) {
            CSiteFigures f;
            f.site = s;
            CNormalizedSite n = NormalizeSite(s);
            f.host = n.host;
            f.error = n.error;
            rows.push_back(std::move(f));
        }
        return "No lists can be read: " + openError + ". Press Update lists.";
    }
    CRows<CSiteFigures> found = LookupSites(*store, sites);
    const std::string lookupError = found.error;
    rows = std::move(static_cast<std::vector<CSiteFigures>&>(found));
    if (!lookupError.empty())
        return "The lists cannot be read: " + lookupError + ".";
    if (!store->HoldsAny())
        return "No lists are held yet: press Update lists.";
    return std::to_string(sites.size()) + (sites.size() == 1 ? " site" : " sites") + " looked up.";
}

std::string HeldText(const CRanksStore* store, const std::string& openError) {
    std::string text;
    for (EList list : kAllLists) {
        if (!text.empty())
            text += "\n";
        text += HeldListText(list, store ? store->Snapshots(list) : std::vector<CSnapshotInfo>());
    }
    if (!store)
        text += "\n" + openError;
    return text;
}

std::string LookingUpText(const std::string& text) {
    const size_t n = SplitSiteList(text).size();
    return "Looking up " + std::to_string(n) + (n == 1 ? " site..." : " sites...");
}

// A label for lines the program writes: never taken for markup, whatever a path holds.
QLabel* MessageLabel(QWidget* parent, const char* name, const char* accessibleName) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAccessibleName(QString::fromLatin1(accessibleName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

CRanksPage::CRanksPage() : CPropertyPage(DialogTemplate201()) {
    // The sheet turns Enter into this command on lookup tabs.
    MapCommand(IDC_GO, [this] { OnGo(); });
}

struct CRanksPage::CReadResult {
    bool stopped = false;
    std::string held;               // the summary, when asked for
    std::vector<CSiteFigures> rows; // the figures, when a lookup was asked for
    std::string line;               // how the lookup went
};

CRanksPage::~CRanksPage() {
    // No worker reaches this page from here on; a running update or read stops at once.
    CloseLink();
    if (m_update)
        m_update->stop = true;
    if (m_read)
        m_read->stop = true;
}

QPushButton* CRanksPage::AddButton(const char* text, const char* name,
                                   void (CRanksPage::*handler)()) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::fromLatin1(name));
    // Enter belongs to the sheet (Go); a focused button must not take it for itself.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
}

// Made in tab order: the sites, the three actions, the list, then what is done with the list.
void CRanksPage::BuildControls() {
    m_sitesLabel = new QLabel(
        QStringLiteral("&Sites (one per line, or separated by blanks or commas):"), this);
    m_sitesLabel->setObjectName(QStringLiteral("ranksSitesLabel"));
    m_sites = new QPlainTextEdit(this);
    m_sites->setObjectName(QStringLiteral("ranksSites"));
    m_sites->setAccessibleName(QStringLiteral("Sites"));
    m_sites->setAccessibleDescription(
        QStringLiteral("One site per line, or separated by blanks or commas. Ctrl+Enter looks "
                       "them up."));
    m_sites->setPlaceholderText(QStringLiteral("example.com, https://www.example.org/page ..."));
    // Tab moves on as in every other field; sites are never separated by tabs alone.
    m_sites->setTabChangesFocus(true);
    m_sitesLabel->setBuddy(m_sites);

    m_go = AddButton("&Go!", "ranksGo", &CRanksPage::OnGo);
    m_go->setDefault(true);
    m_go->setToolTip(QStringLiteral("Look up the sites (Enter, or Ctrl+Enter in the sites box)"));
    m_updateLists = AddButton("&Update lists", "ranksUpdate", &CRanksPage::OnUpdateLists);
    m_updateLists->setToolTip(QStringLiteral("Download the newest lists"));
    m_cancel = AddButton("&Cancel", "ranksCancel", &CRanksPage::OnCancel);
    m_cancel->setToolTip(QStringLiteral("Stop the update; the lists held stay"));
    m_cancel->setEnabled(false);

    m_held = MessageLabel(this, "ranksHeld", "Lists held");
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ranksProgress"));
    m_progress->setAccessibleName(QStringLiteral("Update progress"));
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_status = MessageLabel(this, "ranksStatus", "Messages");

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("ranksResults"));
    m_table->setAccessibleName(QStringLiteral("Figures of the sites"));
    m_model = new CRanksModel(m_table);
    m_table->setModel(m_model);
    // Rows stay in the order typed until a column is chosen.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->setSortingEnabled(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->setWordWrap(false);
    // Tab leaves the list rather than walking its cells.
    m_table->setTabKeyNavigation(false);

    m_copy = AddButton("C&opy", "ranksCopy", &CRanksPage::OnCopy);
    m_copyAll = AddButton("Copy &All", "ranksCopyAll", &CRanksPage::OnCopyAll);
    m_export = AddButton("&Export CSV...", "ranksExport", &CRanksPage::OnExportCsv);
    m_openSite = AddButton("O&pen site", "ranksOpenSite", &CRanksPage::OnOpenSite);
    m_chartButton = AddButton("C&hart", "ranksChartButton", &CRanksPage::OnChart);
    m_chartButton->setToolTip(
        QStringLiteral("Rank over time of the sites chosen (or of all the sites)"));

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(m_sitesLabel);
    left->addWidget(m_sites);
    top->addLayout(left, 1);
    auto* actions = new QVBoxLayout;
    for (QPushButton* b : {m_go, m_updateLists, m_cancel}) {
        b->setMinimumWidth(DluToPixelsX(m_baseUnits, 65));
        actions->addWidget(b);
    }
    actions->addStretch();
    top->addLayout(actions);
    auto* bottom = new QHBoxLayout;
    for (QPushButton* b : {m_copy, m_copyAll, m_export, m_openSite, m_chartButton})
        bottom->addWidget(b);
    bottom->addStretch();
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(m_held);
    page->addWidget(m_progress);
    page->addWidget(m_status);
    page->addWidget(m_table, 1);
    page->addLayout(bottom);
    page->setContentsMargins(DluToPixelsX(m_baseUnits, 4), DluToPixelsY(m_baseUnits, 3),
                             DluToPixelsX(m_baseUnits, 4), DluToPixelsY(m_baseUnits, 3));
    page->setSpacing(DluToPixelsY(m_baseUnits, 2));
    // Made after the sheet is shown, they would stay hidden until the layout's queued show,
    // and the sheet could not give the sites box the keyboard.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != m_progress)
            w->show();
    m_sites->setFixedHeight(DluToPixelsY(m_baseUnits, 40));
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    // Column widths from the first rows only: a long list sizes as fast as a short one.
    m_table->horizontalHeader()->setResizeContentsPrecision(100);
}

bool CRanksPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    BuildControls();

    // The sheet keeps pages at their dialog size, centred; this one takes the whole window.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (auto* row =
            parentWidget() ? qobject_cast<QBoxLayout*>(parentWidget()->layout()) : nullptr) {
        for (int i = 0; i < row->count(); ++i)
            row->setStretch(i, row->itemAt(i)->widget() == this ? 1 : 0);
        row->setAlignment(this, Qt::Alignment());
    }

    // The sheet turns Enter into Go everywhere; in the sites box it starts a new line. Filters
    // on the application run newest first, so this one sees the key before the sheet's.
    qApp->installEventFilter(this);

    m_held->setText(QStringLiteral("Reading the lists held..."));
    CReadRequest first;
    first.held = true;
    LoadSavedSites(first);
    Read(std::move(first));
    return true;
}

bool CRanksPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || watched != m_sites)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier) {
        OnGo();
        return true;
    }
    if ((mods != Qt::NoModifier && mods != Qt::ShiftModifier) || m_sites->isReadOnly())
        return false;
    QTextCursor cursor = m_sites->textCursor();
    cursor.insertBlock();
    m_sites->setTextCursor(cursor);
    m_sites->ensureCursorVisible();
    return true;
}

void CRanksPage::SetStatus(const std::string& text) {
    m_status->setText(FromLocal(text));
}

std::string CRanksPage::SitesText() const {
    return ToLocal(m_sites->toPlainText());
}

void CRanksPage::ShowHeldLists() {
    CReadRequest request;
    request.held = true;
    Read(std::move(request));
}

void CRanksPage::Read(CReadRequest request) {
    if (request.lookup && request.tell)
        SetStatus(LookingUpText(request.sites));
    if (!m_read) {
        StartRead(std::move(request));
        return;
    }
    // A read waiting on a locked file would only be joined by another: this one runs next, and
    // of the sites asked for meanwhile only the newest are looked up.
    if (!m_nextRead) {
        m_nextRead = std::move(request);
        return;
    }
    m_nextRead->held = m_nextRead->held || request.held;
    if (request.lookup) {
        const bool tell = request.tell || (m_nextRead->lookup && m_nextRead->tell);
        m_nextRead->lookup = true;
        m_nextRead->sites = std::move(request.sites);
        m_nextRead->note = std::move(request.note);
        // A line someone is waiting for is still said.
        m_nextRead->tell = tell;
    }
}

void CRanksPage::StartRead(CReadRequest request) {
    auto state = std::make_shared<CReadState>();
    m_read = state;
    // The page pointer is only used inside queued calls, which run nothing once it is gone.
    AppWorkers().Start(
        [this, state, link = GetLink(), request, path = DatabasePath()] {
            CReadResult result = ReadStore(path, request, state->stop);
            link->Queue([this, state, request, result = std::move(result)]() mutable {
                OnRead(state, request, result);
            });
        },
        [state] { state->stop = true; });
}

CRanksPage::CReadResult CRanksPage::ReadStore(const std::string& path, const CReadRequest& request,
                                              const std::atomic<bool>& stop) {
    CReadResult result;
    std::string error;
    // A lock held by another program is waited for, until a stop ("cancelled").
    std::unique_ptr<CRanksStore> store = CRanksStore::Open(path, error, &stop);
    if (stop.load()) {
        result.stopped = true;
        return result;
    }
    if (request.held)
        result.held = HeldText(store.get(), error);
    if (request.lookup)
        result.line = LookUpIn(store.get(), error, request.sites, result.rows);
    return result;
}

void CRanksPage::OnRead(const std::shared_ptr<CReadState>& state, const CReadRequest& request,
                        CReadResult& result) {
    if (state != m_read)
        return;
    m_read.reset();
    std::optional<CReadRequest> next = std::move(m_nextRead);
    m_nextRead.reset();
    if (!result.stopped) {
        if (request.held)
            m_held->setText(FromLocal(result.held));
        // Figures of sites asked for since would be replaced at once: only the newest show.
        if (request.lookup && !(next && next->lookup)) {
            m_model->SetRows(std::move(result.rows));
            FitColumns();
            if (request.tell)
                SetStatus(request.note.empty() ? result.line : result.line + "\n" + request.note);
        }
    }
    if (next)
        StartRead(std::move(*next));
}

// The sites of the last run, to be looked up with today's figures.
void CRanksPage::LoadSavedSites(CReadRequest& first) {
    const std::string path = SitesPath();
    const CDataFileRead saved = ReadDataFile(path, 16 * 1024 * 1024);
    if (IsFileRefused(saved.status)) {
        SetStatus(DataFileProblemText(path, saved));
        return;
    }
    if (saved.status != DataFileStatus::Ok || saved.bytes.empty())
        return;
    m_sites->setPlainText(FromLocal(saved.bytes));
    first.lookup = true;
    first.sites = saved.bytes;
}

void CRanksPage::OnGo() {
    CReadRequest request;
    request.lookup = true;
    request.sites = SitesText();
    const std::string path = SitesPath();
    const CDataFileWrite saved = WriteDataFile(path, request.sites);
    if (saved.status != DataFileStatus::Ok)
        request.note = DataFileProblemText(path, saved);
    Read(std::move(request));
}

void CRanksPage::FitColumns() {
    m_table->resizeColumnsToContents();
    // Long addresses must not push the figures out of sight.
    const int widest = DluToPixelsX(m_baseUnits, 75);
    for (int c : {CRanksModel::kSite, CRanksModel::kDomain})
        m_table->setColumnWidth(c, std::min(m_table->columnWidth(c), widest));
}

void CRanksPage::OnUpdateLists() {
    if (m_update)
        return;
    auto state = std::make_shared<CUpdateState>();
    m_update = state;
    m_updateLists->setEnabled(false);
    m_cancel->setEnabled(true);
    m_progress->setRange(0, 0);
    m_progress->show();
    m_doneLines.clear();

    CUpdateConfig config;
    config.dataFolder = DataFolder();
    config.urls = ConfiguredListUrls();
    config.lists = ConfiguredUpdateLists();
    config.keep = KeptSnapshots();
    if (std::find(config.lists.begin(), config.lists.end(), EList::CommonCrawl) ==
        config.lists.end()) {
        StartUpdate(state, config);
        return;
    }
    // Common Crawl's list runs to gigabytes: its size is told, and asked about, first.
    SetStatus("Finding the size of the " + std::string(ListTitle(EList::CommonCrawl)) + " list...");
    AppWorkers().Start(
        [this, state, link = GetLink(), config] {
            CDownloadSize size = ListDownloadSize(config.urls, EList::CommonCrawl, state->stop);
            link->Queue([this, state, config, size = std::move(size)] {
                OnDownloadSize(state, config, size);
            });
        },
        [state] { state->stop = true; });
}

void CRanksPage::OnDownloadSize(const std::shared_ptr<CUpdateState>& state, CUpdateConfig config,
                                const CDownloadSize& size) {
    if (state != m_update)
        return;
    if (state->stop) {
        EndUpdate();
        SetStatus("The update was cancelled; the lists held stay.");
        return;
    }
    if (AfxMessageBox(DownloadSizeQuestion(EList::CommonCrawl, size), MB_YESNO | MB_ICONQUESTION) !=
        IDYES) {
        config.lists.erase(
            std::remove(config.lists.begin(), config.lists.end(), EList::CommonCrawl),
            config.lists.end());
        if (config.lists.empty()) {
            EndUpdate();
            SetStatus("No list was updated.");
            return;
        }
    }
    if (state->stop) {
        EndUpdate();
        SetStatus("The update was cancelled; the lists held stay.");
        return;
    }
    StartUpdate(state, config);
}

void CRanksPage::StartUpdate(const std::shared_ptr<CUpdateState>& state,
                             const CUpdateConfig& config) {
    SetStatus("Updating the lists...");
    // The page pointer is only used inside queued calls, which run nothing once it is gone.
    AppWorkers().Start(
        [this, state, link = GetLink(), config] {
            std::vector<CListOutcome> outcomes = UpdateLists(
                config, state->stop,
                [&](const CUpdateProgress& p) {
                    link->Queue([this, state, p] { OnUpdateProgress(state, p); });
                },
                [&](const CListOutcome& o) {
                    link->Queue([this, state, o] { OnListDone(state, o); });
                });
            link->Queue(
                [this, state, outcomes = std::move(outcomes)] { OnUpdateDone(state, outcomes); });
        },
        [state] { state->stop = true; });
}

void CRanksPage::EndUpdate() {
    m_update.reset();
    m_updateLists->setEnabled(true);
    m_cancel->setEnabled(false);
    m_progress->hide();
}

void CRanksPage::OnCancel() {
    if (m_update)
        m_update->stop = true;
    m_cancel->setEnabled(false);
}

void CRanksPage::OnUpdateProgress(const std::shared_ptr<CUpdateState>& state,
                                  const CUpdateProgress& p) {
    if (state != m_update)
        return;
    if (const std::optional<int> percent = PercentDone(p)) {
        m_progress->setRange(0, 100);
        m_progress->setValue(*percent);
    } else {
        m_progress->setRange(0, 0);
    }
    SetStatus(m_doneLines.empty() ? ProgressText(p) : m_doneLines + "\n" + ProgressText(p));
}

void CRanksPage::OnListDone(const std::shared_ptr<CUpdateState>& state, const CListOutcome& o) {
    if (state != m_update)
        return;
    m_doneLines += (m_doneLines.empty() ? "" : "\n") + o.line;
    if (o.ok)
        ShowHeldLists();
    SetStatus(m_doneLines);
}

void CRanksPage::OnUpdateDone(const std::shared_ptr<CUpdateState>& state,
                              const std::vector<CListOutcome>& outcomes) {
    if (state != m_update)
        return;
    EndUpdate();
    // The outcome of each list stays in the message line; the list gets fresh figures.
    std::string lines;
    for (const CListOutcome& o : outcomes)
        lines += (lines.empty() ? "" : "\n") + o.line;
    SetStatus(lines);
    CReadRequest request;
    request.held = true;
    request.lookup = true;
    request.sites = SitesText();
    request.tell = false;
    Read(std::move(request));
}

std::vector<int> CRanksPage::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : m_table->selectionModel()->selectedRows())
        rows.push_back(i.row());
    // The selection model promises no row order, so the rows are sorted to be copied from top to
    // bottom as shown.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Builds tab-separated lines, each ended by a newline. The row numbers are positions in the model
// as now sorted; one out of range gives blank cells.
std::string CRanksPage::RowsText(const std::vector<int>& rows, bool header) const {
    std::string text;
    const auto line = [&](const std::vector<std::string>& cells) {
        for (size_t c = 0; c < cells.size(); ++c)
            text += (c ? "\t" : "") + cells[c];
        text += "\n";
    };
    if (header) {
        std::vector<std::string> cells;
        for (int c = 0; c < CRanksModel::kColumns; ++c)
            cells.push_back(CRanksModel::HeaderText(c));
        line(cells);
    }
    for (int r : rows) {
        std::vector<std::string> cells;
        for (int c = 0; c < CRanksModel::kColumns; ++c)
            cells.push_back(m_model->CellText(r, c));
        line(cells);
    }
    return text;
}

void CRanksPage::OnCopy() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        Prompter().Beep();
        return;
    }
    SetClipboardText(RowsText(rows, false));
}

void CRanksPage::OnCopyAll() {
    std::vector<int> rows(static_cast<size_t>(m_model->rowCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<int>(i);
    SetClipboardText(RowsText(rows, true));
}

void CRanksPage::OnExportCsv() {
    QFileDialog dlg(this, QStringLiteral("Export CSV"), FromLocal(DataFolder() + "ranks.csv"),
                    QStringLiteral("CSV files (*.csv);;All files (*)"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setDefaultSuffix(QStringLiteral("csv"));
    if (Prompter().RunModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    const std::string path = ToLocal(dlg.selectedFiles().front());
    // The model's columns are the first of the logic's, in the same order.
    std::vector<ERanksColumn> columns;
    for (int c = 0; c < CRanksModel::kColumns; ++c)
        columns.push_back(static_cast<ERanksColumn>(c));
    const std::string bytes = RanksCsv(m_model->Rows(), columns);
    const CDataFileWrite saved = WriteDataFile(path, bytes);
    if (saved.status != DataFileStatus::Ok)
        AfxMessageBox(DataFileProblemText(path, saved));
}

// Opens the normalised host over https; a path typed with the site is not kept.
void CRanksPage::OnOpenSite() {
    const QModelIndex current = m_table->currentIndex();
    const std::vector<CSiteFigures>& rows = m_model->Rows();
    // The order of the tests matters: the row is compared with the size before it is used as an
    // index. A row whose text was not a host name has nothing to open.
    if (!current.isValid() || current.row() >= static_cast<int>(rows.size()) ||
        rows[static_cast<size_t>(current.row())].host.empty()) {
        Prompter().Beep();
        return;
    }
    // The opener's verdict comes later; the page may be gone by then, and then nobody is told.
    LaunchUrl("https://" + rows[static_cast<size_t>(current.row())].host + "/", SW_SHOW, this,
              [](int rc) {
                  // Values up to 32 mean failure, as with ShellExecute. The callback captures
                  // nothing, so it does not depend on the page.
                  if (rc <= 32)
                      AfxMessageBox(LaunchErrorText(rc));
              });
}

void CRanksPage::OnChart() {
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        for (int r = 0; r < m_model->rowCount(); ++r)
            rows.push_back(r);
    std::vector<std::string> hosts;
    for (int r : rows) {
        const CSiteFigures& f = m_model->Rows()[static_cast<size_t>(r)];
        if (!f.host.empty() && std::find(hosts.begin(), hosts.end(), f.host) == hosts.end())
            hosts.push_back(f.host);
    }
    if (hosts.empty()) {
        Prompter().Beep();
        return;
    }
    // The history is read on a worker: a busy database must not hold up the window. Only the
    // newest press is shown: an older read still waiting is stopped, and its answer dropped.
    if (m_chartStop)
        *m_chartStop = true;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_chartStop = stop;
    const uint64_t ticket = ++m_chartTicket;
    AppWorkers().Start(
        [this, link = GetLink(), hosts, path = DatabasePath(), stop, ticket] {
            std::string error;
            std::vector<CRankSeries> series;
            if (std::unique_ptr<CRanksStore> store = CRanksStore::Open(path, error, stop.get())) {
                for (const std::string& host : hosts) {
                    const CRows<CHistorySeries> history = SiteHistory(*store, host);
                    if (error.empty())
                        error = history.error;
                    for (CRankSeries& s : ChartSeries(history))
                        series.push_back(std::move(s));
                }
            }
            link->Queue([this, series = std::move(series), error, ticket]() mutable {
                if (ticket == m_chartTicket)
                    ShowChart(std::move(series), error);
            });
        },
        [stop] { *stop = true; });
}

void CRanksPage::ShowChart(std::vector<CRankSeries> series, const std::string& error) {
    if (!m_chart)
        m_chart = new CRankChartWindow(this);
    const bool none = series.empty();
    m_chart->View()->SetSeries(std::move(series));
    m_chart->show();
    m_chart->raise();
    if (!error.empty())
        SetStatus("The history cannot be read: " + error + ".");
    else if (none)
        SetStatus("No history of these sites yet: it is kept at each update of the lists.");
}
