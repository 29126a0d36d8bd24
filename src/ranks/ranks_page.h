#pragma once
// CRanksPage: the "Ranks" tab. Sites typed or pasted are looked up in the top-site lists held
// in ranks.sqlite; Update lists fetches new lists on a worker. UI thread only; the worker
// reaches the page through its link (progress and the outcome are posted).
#include "platform/property_page.h"

#include <atomic>
#include <memory>
#include <string>

class CRanksModel;
class QTableView;

inline constexpr const char* kRanksSitesFileName = "ranks-sites.txt";

class CRanksPage : public CPropertyPage {
    Q_OBJECT
public:
    enum : int {
        IDC_GO = 1001,
        IDC_SITES = 1002,
        IDC_UPDATE = 1003,
        IDC_CANCEL = 1004,
        IDC_HELD = 1005,
        IDC_PROGRESS = 1006,
        IDC_STATUS = 1007,
        IDC_RESULTS = 1008,
        IDC_COPY = 1009,
        IDC_COPY_ALL = 1010,
        IDC_EXPORT = 1011,
        IDC_OPEN_SITE = 1012,
    };
    // Messages of the update worker.
    enum : unsigned {
        kRanksProgress = 0x0400 + 20, // wParam: percent, -1 when unknown; text: the progress
        kRanksDone = 0x0400 + 21,     // wParam: 1 when every list was updated; text: the lines
    };

    CRanksPage();
    ~CRanksPage() override;

    bool OnInitDialog() override;
    intptr_t WindowProc(const CPageMessage& msg) override;

    CRanksModel* Model() const { return m_model; }
    QTableView* Results() const { return m_table; }
    bool IsUpdating() const { return m_update != nullptr; }

protected:
    QWidget* CreateControl(const DlgItem& item, QWidget* parent) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnGo();
    void OnUpdateLists();
    void OnCancel();
    void OnCopy();
    void OnCopyAll();
    void OnExportCsv();
    void OnOpenSite();

    void LookUp(const std::string& text);
    void ShowHeldLists();
    void FitColumns();
    void SetStatus(const std::string& text);
    void EndUpdate(bool allOk, const std::string& lines);
    std::string RowsText(const std::vector<int>& rows, bool header) const;
    std::vector<int> SelectedRows() const;

    struct CUpdateState {
        std::atomic<bool> stop{false};
    };
    std::shared_ptr<CUpdateState> m_update;
    CRanksModel* m_model = nullptr;
    QTableView* m_table = nullptr;
};
