#include "ranks/ranks_page.h"

#include "common/atomic_file.h"
#include "common/csv.h"
#include "controls/launch_url.h"
#include "platform/clipboard.h"
#include "platform/data_folder.h"
#include "platform/prompter.h"
#include "platform/settings_store.h"
#include "platform/worker_set.h"
#include "ranks/domain_name.h"
#include "ranks/ranks_lookup.h"
#include "ranks/ranks_model.h"
#include "ranks/ranks_update.h"
#include "resources/dialog_201.h"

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
#include <set>

namespace {

std::string DatabasePath() {
    return DataFolder() + std::string(kRanksDatabaseName);
}

std::string SitesPath() {
    return DataFolder() + kRanksSitesFileName;
}

// Snapshots kept per list (a setting; at least 1).
int KeptSnapshots() {
    return std::clamp(Profile().GetProfileInt("Ranks", "KeepSnapshots", kDefaultKeptSnapshots), 1,
                      30);
}

} // namespace

CRanksPage::CRanksPage() : CPropertyPage(DialogTemplate201()) {
    MapCommand(IDC_GO, [this] { OnGo(); });
    MapCommand(IDC_UPDATE, [this] { OnUpdateLists(); });
    MapCommand(IDC_CANCEL, [this] { OnCancel(); });
    MapCommand(IDC_COPY, [this] { OnCopy(); });
    MapCommand(IDC_COPY_ALL, [this] { OnCopyAll(); });
    MapCommand(IDC_EXPORT, [this] { OnExportCsv(); });
    MapCommand(IDC_OPEN_SITE, [this] { OnOpenSite(); });
}

CRanksPage::~CRanksPage() {
    // No worker reaches this page from here on; a running update stops at once.
    CloseLink();
    if (m_update)
        m_update->stop = true;
}

QWidget* CRanksPage::CreateControl(const DlgItem& item, QWidget* parent) {
    if (item.id != IDC_RESULTS)
        return nullptr;
    m_table = new QTableView(parent);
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
    return m_table;
}

bool CRanksPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();

    // The template's places give way to layouts, so the list grows with the window.
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    // The template's captions (id -1) carry no name.
    for (QObject* child : children()) {
        auto* label = qobject_cast<QLabel*>(child);
        if (label && label->objectName().isEmpty())
            left->addWidget(label);
    }
    left->addWidget(GetDlgItem(IDC_SITES));
    top->addLayout(left, 1);
    auto* buttons = new QVBoxLayout;
    for (int id : {IDC_GO, IDC_UPDATE, IDC_CANCEL})
        buttons->addWidget(GetDlgItem(id));
    buttons->addStretch();
    top->addLayout(buttons);
    auto* bottom = new QHBoxLayout;
    for (int id : {IDC_COPY, IDC_COPY_ALL, IDC_EXPORT, IDC_OPEN_SITE})
        bottom->addWidget(GetDlgItem(id));
    bottom->addStretch();
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    for (int id : {IDC_HELD, IDC_PROGRESS, IDC_STATUS})
        page->addWidget(GetDlgItem(id));
    page->addWidget(m_table, 1);
    page->addLayout(bottom);
    // The sheet keeps pages at their dialog size, centred; this one takes the whole window.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (auto* row =
            parentWidget() ? qobject_cast<QBoxLayout*>(parentWidget()->layout()) : nullptr) {
        for (int i = 0; i < row->count(); ++i)
            row->setStretch(i, row->itemAt(i)->widget() == this ? 1 : 0);
        row->setAlignment(this, Qt::Alignment());
    }
    for (int id : {IDC_HELD, IDC_STATUS}) {
        auto* label = Item<QLabel>(id);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    if (auto* sites = Item<QPlainTextEdit>(IDC_SITES)) {
        sites->setPlaceholderText("example.com, https://www.example.org/page ...");
        sites->setFixedHeight(DluToPixelsY(m_baseUnits, 40));
    }
    page->setContentsMargins(DluToPixelsX(m_baseUnits, 4), DluToPixelsY(m_baseUnits, 3),
                             DluToPixelsX(m_baseUnits, 4), DluToPixelsY(m_baseUnits, 3));
    page->setSpacing(DluToPixelsY(m_baseUnits, 2));
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    // Column widths from the first rows only: a long list sizes as fast as a short one.
    m_table->horizontalHeader()->setResizeContentsPrecision(100);

    // The sheet turns Enter into Go everywhere; in the sites box it starts a new line. Filters
    // on the application run newest first, so this one sees the key before the sheet's.
    qApp->installEventFilter(this);

    ShowHeldLists();
    // The sites of the last run, with today's figures.
    std::string saved;
    if (ReadWholeFile(SitesPath(), saved, 16 * 1024 * 1024) && !saved.empty()) {
        Item<QPlainTextEdit>(IDC_SITES)->setPlainText(QString::fromUtf8(saved));
        LookUp(saved);
    }
    return true;
}

bool CRanksPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || watched != GetDlgItem(IDC_SITES))
        return false;
    auto* sites = static_cast<QPlainTextEdit*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (mods != Qt::NoModifier && mods != Qt::ShiftModifier) || sites->isReadOnly())
        return false;
    QTextCursor cursor = sites->textCursor();
    cursor.insertBlock();
    sites->setTextCursor(cursor);
    sites->ensureCursorVisible();
    return true;
}

void CRanksPage::SetStatus(const std::string& text) {
    SetDlgItemText(IDC_STATUS, text);
}

void CRanksPage::ShowHeldLists() {
    std::string error;
    std::unique_ptr<CRanksStore> store;
    store = CRanksStore::Open(DatabasePath(), error);
    std::string text;
    for (EList list : {EList::Tranco, EList::Majestic}) {
        if (!text.empty())
            text += "\n";
        text += HeldListText(list, store ? store->Snapshots(list) : std::vector<CSnapshotInfo>());
    }
    if (!store)
        text += "\n" + error;
    SetDlgItemText(IDC_HELD, text);
}

void CRanksPage::OnGo() {
    const std::string text = Item<QPlainTextEdit>(IDC_SITES)->toPlainText().toStdString();
    if (!WriteFileAtomic(SitesPath(), text))
        SetStatus("The sites could not be saved in " + SitesPath() + ".");
    LookUp(text);
}

void CRanksPage::LookUp(const std::string& text) {
    const std::vector<std::string> sites = SplitSiteList(text);
    std::string error;
    std::unique_ptr<CRanksStore> store = CRanksStore::Open(DatabasePath(), error);
    if (!store) {
        std::vector<CSiteFigures> rows;
        for (const std::string& s : sites) {
            CSiteFigures f;
            f.site = s;
            CNormalizedSite n = NormalizeSite(s);
            f.host = n.host;
            f.error = n.error;
            rows.push_back(std::move(f));
        }
        m_model->SetRows(std::move(rows));
        FitColumns();
        SetStatus("No lists can be read: " + error + ". Press Update lists.");
        return;
    }
    CRows<CSiteFigures> found = LookupSites(*store, sites);
    const std::string lookupError = found.error;
    m_model->SetRows(std::move(found));
    FitColumns();
    if (!lookupError.empty()) {
        SetStatus("The lists cannot be read: " + lookupError + ".");
        return;
    }
    const bool none =
        store->Snapshots(EList::Tranco).empty() && store->Snapshots(EList::Majestic).empty();
    if (none)
        SetStatus("No lists are held yet: press Update lists.");
    else
        SetStatus(std::to_string(sites.size()) + (sites.size() == 1 ? " site" : " sites") +
                  " looked up.");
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
    GetDlgItem(IDC_UPDATE)->setEnabled(false);
    GetDlgItem(IDC_CANCEL)->setEnabled(true);
    auto* bar = Item<QProgressBar>(IDC_PROGRESS);
    bar->setRange(0, 0);
    bar->show();
    SetStatus("Updating the lists...");

    CUpdateConfig config;
    config.dataFolder = DataFolder();
    config.urls = ConfiguredListUrls();
    config.keep = KeptSnapshots();
    std::shared_ptr<CPageLink> link = GetLink();
    AppWorkers().Start(
        [state, link, config] {
            const std::vector<CListOutcome> outcomes =
                UpdateLists(config, state->stop, [&](const CUpdateProgress& p) {
                    const intptr_t percent =
                        !p.importing && p.total > 0
                            ? static_cast<intptr_t>(p.bytes * 100 / static_cast<uint64_t>(p.total))
                            : -1;
                    link->Post({kRanksProgress, percent, 0, ProgressText(p)});
                });
            std::string lines;
            bool allOk = true;
            for (const CListOutcome& o : outcomes) {
                lines += (lines.empty() ? "" : "\n") + o.line;
                allOk = allOk && o.ok;
            }
            link->Post({kRanksDone, allOk ? 1 : 0, 0, lines});
        },
        [state] { state->stop = true; });
}

void CRanksPage::OnCancel() {
    if (m_update)
        m_update->stop = true;
    GetDlgItem(IDC_CANCEL)->setEnabled(false);
}

intptr_t CRanksPage::WindowProc(const CPageMessage& msg) {
    if (msg.message == kRanksProgress) {
        if (!m_update)
            return 0;
        auto* bar = Item<QProgressBar>(IDC_PROGRESS);
        if (msg.wParam < 0) {
            bar->setRange(0, 0);
        } else {
            bar->setRange(0, 100);
            bar->setValue(static_cast<int>(msg.wParam));
        }
        SetStatus(msg.text);
        return 0;
    }
    if (msg.message == kRanksDone) {
        EndUpdate(msg.wParam != 0, msg.text);
        return 0;
    }
    return CPropertyPage::WindowProc(msg);
}

void CRanksPage::EndUpdate(bool allOk, const std::string& lines) {
    (void)allOk;
    m_update.reset();
    GetDlgItem(IDC_UPDATE)->setEnabled(true);
    GetDlgItem(IDC_CANCEL)->setEnabled(false);
    GetDlgItem(IDC_PROGRESS)->hide();
    ShowHeldLists();
    // Fresh figures for the sites in the box, then the outcome of each list.
    LookUp(Item<QPlainTextEdit>(IDC_SITES)->toPlainText().toStdString());
    SetStatus(lines);
}

std::vector<int> CRanksPage::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : m_table->selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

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
    QFileDialog dlg(this, "Export CSV", QString::fromStdString(DataFolder() + "ranks.csv"),
                    "CSV files (*.csv);;All files (*)");
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setDefaultSuffix("csv");
    if (Prompter().RunModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    const std::string path = dlg.selectedFiles().front().toStdString();
    std::string bytes;
    std::vector<std::string> cells;
    for (int c = 0; c < CRanksModel::kColumns; ++c)
        cells.push_back(CRanksModel::HeaderText(c));
    bytes += CsvRecord(cells);
    for (int r = 0; r < m_model->rowCount(); ++r) {
        cells.clear();
        for (int c = 0; c < CRanksModel::kColumns; ++c)
            cells.push_back(m_model->CellText(r, c));
        bytes += CsvRecord(cells);
    }
    if (!WriteFileAtomic(path, bytes))
        AfxMessageBox("The list could not be saved as " + path + ".");
}

void CRanksPage::OnOpenSite() {
    const QModelIndex current = m_table->currentIndex();
    const std::vector<CSiteFigures>& rows = m_model->Rows();
    if (!current.isValid() || current.row() >= static_cast<int>(rows.size()) ||
        rows[static_cast<size_t>(current.row())].host.empty()) {
        Prompter().Beep();
        return;
    }
    // The opener's verdict comes later; the page may be gone by then, and then nobody is told.
    LaunchUrl("https://" + rows[static_cast<size_t>(current.row())].host + "/", SW_SHOW, this,
              [](int rc) {
                  if (rc <= 32)
                      AfxMessageBox(LaunchErrorText(rc));
              });
}
