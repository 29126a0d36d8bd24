#pragma once
// CLookupJob: what a page and the worker of one online lookup share.
//
// UI thread: the page makes the job (std::make_shared), fills the address, key, page link,
// byte limit and progress format, then StartLookup() hands it to a new worker thread of
// AppWorkers(). The page may drop its reference at any time: the job lives as long as the
// worker holds it, so no side ever reaches a released job. AbortLookup() (UI thread) sets the
// abort and quiet flags; the worker then reads on silently and reports nothing.
//
// Worker thread: owns every field except the two flags; it reaches the page only through
// m_pPage (Send/Invoke), which does nothing once the page window is gone.
#include "platform/page_link.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CFetchSession;

class CLookupJob {
public:
    CLookupJob() = default;
    CLookupJob(const CLookupJob&) = delete;
    CLookupJob& operator=(const CLookupJob&) = delete;

    void SetUrl(std::string strUrl) { m_strUrl = std::move(strUrl); }
    void SetKey(std::string strKey) { m_strKey = std::move(strKey); }
    void SetProgressFormat(std::string strFormat) { m_strProgressFormat = std::move(strFormat); }
    std::string GetUrl() const { return m_strUrl; }
    std::string GetProgressFormat() const { return m_strProgressFormat; }
    std::string GetBody() const { return m_strBody; }
    std::string GetStatus() const { return m_strStatus; }
    std::string GetKey() const { return m_strKey; }

    std::atomic<bool> m_bAbort{false}; // set by the page; the worker reports nothing once set
    std::string m_strFile;             // reserved, never set
    std::string m_strStatus;           // outcome; "Download complete" means the page was read
    std::string m_strBody;
    std::string m_strContentType; // the reply's Content-Type header, left by FetchPage
    std::string m_strUrl;
    std::string m_strKey;
    std::shared_ptr<CPageLink> m_pPage;
    int32_t m_nByteLimit = 0; // 0: no limit
    std::string m_strProgressFormat;
    CFetchSession* m_pSession = nullptr; // worker only: the session of the fetch in progress

    // Set by the page on abort in place of reaching into the session: the session reads it
    // before every status text, so the page never touches an object the worker may delete.
    std::atomic<bool> m_bQuiet{false};
    // Set when the program ends: the transfer in progress stops at once instead of reading on.
    std::atomic<bool> m_bStop{false};
};

// UI thread. Runs worker(job) on a new thread of AppWorkers(); the worker set's stop function
// aborts the job and stops its transfer at once. Returns job.
std::shared_ptr<CLookupJob> StartLookup(std::shared_ptr<CLookupJob> job,
                                        std::function<void(CLookupJob&)> worker);

// UI thread. The user's abort: no status text, progress text or result reaches the page any
// more; the transfer stops at once (its connection closes) and the worker ends silently.
void AbortLookup(CLookupJob& job);

// Worker thread: true while the lookup should still report (not aborted, page window there).
bool LookupWanted(const CLookupJob& job);

// Worker thread, the steps every worker shares: FetchPage(job), then, unless the job was
// aborted or its page is gone, onDone(job) on the UI thread while the worker waits. The abort
// flag is tested again on the UI thread, so an abort that races the end never reports.
// Returns true when onDone ran.
bool FetchAndReport(CLookupJob& job, const std::function<void(CLookupJob&)>& onDone);

// Worker thread: sends msg to the job's page unless the job has been aborted (tested on the
// UI thread just before the page's handler runs). nullopt when not delivered.
std::optional<intptr_t> SendToPage(CLookupJob& job, CPageMessage msg);
