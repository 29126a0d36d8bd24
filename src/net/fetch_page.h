#pragma once
// FetchPage: downloads job.m_strUrl on the lookup's worker thread and leaves the outcome in
// job.m_strStatus ("Download complete" when the page was read) and the text in job.m_strBody.
// Status and progress texts go to job.m_pPage as WM_LOOKUP_STATUS / kStatusText (sent, so
// the worker waits for the page). Never throws, never shows anything itself except the
// credentials request for a 401, which runs on the UI thread through the prompter.
#include "net/lookup_job.h"
#include "platform/http_session.h"

#include <memory>
#include <string>

// The session of one FetchPage call: created at its start, deleted before it returns.
class CFetchSession : public CHttpSession {
public:
    CFetchSession();
    void OnStatusCallback(uintptr_t nContext, int nCode, const std::string& strInfo) override;

    bool m_bQuiet = false; // while true, status texts are not sent
    std::string m_strText; // the last status text (CR LF pairs accumulate after each send)
    std::shared_ptr<CPageLink> m_pPage;
    std::string m_strPrefix;      // put in front of every text sent
    CLookupJob* m_pJob = nullptr; // for the page's quiet flag
};

inline constexpr const char kFetchAgent[] = "QRVZN - Brackwell";
inline constexpr const char kFetchHeaders[] =
    "Accept: */*\r\n"
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; Q312461; .NET CLR "
    "1.0.3705)\r\n";
inline constexpr const char kDownloadComplete[] = "Download complete";

void FetchPage(CLookupJob& job);

// The status prefix of a progress format: up to and including the character after the first
// colon ("Lycos: %d bytes transferred." gives "Lycos: "); the whole format without a colon.
std::string StatusPrefixOf(const std::string& strFormat);
// The progress text: the first %d of the format (or of "%d bytes transferred" when the format
// is empty) replaced by nTotal, %% by %; nothing else is interpreted.
std::string FormatProgress(const std::string& strFormat, long long nTotal);
