#pragma once
// CVedErePage: the "Site Pop" tab. UI thread only.
//
// A saved list of sites with their Alexa traffic rank and linking-sites count. Go looks the
// typed site up in a worker thread (the same button aborts it); the reply adds or updates the
// site's row. "&Add" lists a site without a lookup. The SPYPOP menu (from "&Menu", or from a
// right click in the list through the main window) deletes, clears, sorts, copies and opens
// rows; while the tab is in front, a click in the list fills the edit box with the row's site, a
// double-click also presses Go and a heading click sorts by its column. The list is read from
// "zedizova.psy" when the tab is first shown and rewritten after every change. The rows live in the
// page's own model (CSiteRows), which the list control mirrors and the file is written from.
#include "common/background_write.h"
#include "controls/striped_list.h"
#include "net/lookup_job.h"
#include "platform/property_page.h"
#include "platform/status_text.h"
#include "sitepop/site_list.h"
#include "sitepop/site_rows.h"

#include <QFont>
#include <QMenu>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QPushButton;

inline constexpr const char kSitePopHint[] = "Right click within the list for more options.";
inline constexpr const char kSitePopGo[] = "&Go";
inline constexpr const char kSitePopAbort[] = "Abort!";
inline constexpr const char kAlexaErrorText[] = "Unable to access the site statistics from Alexa!";
inline constexpr const char kClearAllQuestion[] = "Delete all entries! Are you sure?";

// The details page of a site on the configured Alexa server.
std::string AlexaDetailsUrl(const std::string& strSite);

// Worker thread: fetches the job's page and, unless aborted or the page is gone, runs onEnd
// on the UI thread while the worker waits.
void SitePopWorker(CLookupJob& job, const std::function<void(CLookupJob&)>& onEnd);

class CVedErePage : public CPropertyPage, public IStripedListHost {
    Q_OBJECT
public:
    CVedErePage();
    ~CVedErePage() override;

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    intptr_t WindowProc(const CPageMessage& msg) override;

    // By kSortByRank, kSortBySite or kSortByLinks; any other mode reorders nothing.
    void SortSites(int nMode);

    // Adds the site's row or, unless bKeepExisting, updates the row of the same site (ignoring
    // case); selects it and saves the list.
    void AddOrUpdateSite(const std::string& strSite, int nRank, int nLinks, bool bKeepExisting);
    // Hands the list's bytes to the page's writer: the file is replaced on its thread while
    // the window shows the change. A failure is reported on this thread.
    void SaveSiteList();
    void LoadSiteList();
    // Waits until the list is on disk, and reports a failed save now.
    void FlushSave();
    // Whether a save handed to the writer has not ended yet.
    bool SavePending() const;

    // For tests and the main window.
    CStripedList* List() const { return m_list; }
    QPushButton* GoButton() const;
    bool IsRunning() const;
    // Escape in the window stops a running lookup as Abort! does.
    bool IsBusy() const override { return IsRunning(); }
    void StopWork() override;
    const std::vector<CSiteRow>& Rows() const { return m_rows.Rows(); }
    // The SPYPOP popup while it is open, from the button or the list.
    QMenu* OpenMenu() const { return m_pMenu.data(); }

    // Dialog data.
    std::string m_strUrl;
    std::string m_strStatus = kSitePopHint;

protected:
    QWidget* CreateControl(const DlgItem& item, QWidget* parent) override;

private:
    // IStripedListHost: the list's events count while this tab is in front.
    bool ListTakesEvents() override;
    void OnListLeftPress(int nRow, bool bDoubleClick) override;
    void OnListRightPress(const QPoint& globalPos) override;
    void OnListHeadingClick(int nColumn) override;
    // The SPYPOP popup at a screen point, greyed by the rows and the current row; its commands go
    // to the page itself or, from the list, to the sheet for the page in front.
    void ShowMenu(const QPoint& globalPos, bool bToSheet);

    void OnGo();
    void OnAdd();
    void OnMenu();
    void OnDelete();
    void OnClearAll();
    void OnCheckAgain();
    void OnCopySelection();
    void OnCopyAll();
    void OnBrowseWebsite();
    void OnOpenAlexaData();
    void OnLookupEnded(CLookupJob& job);
    void OnReply(const CPageMessage& msg);
    void OnRowClicked(int nRow);
    // m_nCurItem when it is a row, else -1.
    int CurrentRow() const;
    void SetRowTexts(int nRow, const CSiteRow& row);
    // Column 0 of the rows from nFrom on.
    void Renumber(int nFrom);
    void ReportSaveFailure();

    std::shared_ptr<CLookupJob> m_pJob;
    QFont m_pageFont;
    CStripedList* m_list = nullptr;
    // What the list shows, kept here so a change and its save cost what the change is.
    CSiteRows m_rows;
    QPointer<QMenu> m_pMenu;
    CStatusText m_statusLine; // shows the lookup's progress texts
    // The file was there but could not be read: it is never replaced in this run.
    bool m_bKeepFile = false;
    // Made with the window; one write at a time, the newest list last.
    std::unique_ptr<CBackgroundWrite> m_saver;
};
