#pragma once
// FetchPage: downloads job.m_strUrl on the lookup's worker thread and leaves the outcome in
// job.m_strStatus ("Download complete" when the page was read), the text in job.m_strBody and
// the reply's Content-Type in job.m_strContentType. Status and progress texts go to
// job.m_pPage as WM_LOOKUP_STATUS / kStatusText (sent, so the worker waits for the page); a
// fetch that fails ends with a text saying what failed (FailureText). An abort stops the
// transfer at once. Never throws, never shows anything itself except the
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
// The body is read in pieces of this size, each with its progress text.
inline constexpr size_t kPieceSize = 512;
// No real page comes near this; a reply that goes on beyond it is cut off as a failure.
inline constexpr long long kReplyHardCap = 16 * 1024 * 1024;
inline constexpr const char kTooLarge[] = "Error: the reply is larger than 16 MB";

void FetchPage(CLookupJob& job);

// The status line that says what failed, for a status other than "Download complete": the
// status itself when it already says so, else "Error: " and the client's text.
std::string FailureText(const std::string& strStatus);

// The status prefix of a progress format: up to and including the character after the first
// colon ("Lycos: %d bytes transferred." gives "Lycos: "); the whole format without a colon.
std::string StatusPrefixOf(const std::string& strFormat);
// The progress text: the first %d of the format (or of "%d bytes transferred" when the format
// is empty) replaced by nTotal, %% by %; nothing else is interpreted.
std::string FormatProgress(const std::string& strFormat, long long nTotal);
