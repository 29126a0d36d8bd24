#include "keywords/keyword_worker.h"

#include "common/charset.h"
#include "keywords/suggestion_rules.h"
#include "keywords/suggestion_sources.h"
#include "net/fetch_page.h"
#include "net/messages.h"

CKeywordReport KeywordReportFor(const std::string& strStatus, const std::string& strUrl,
                                const std::string& strKey, std::string strBody) {
    CKeywordReport report;
    report.strKey = strKey;
    if (strStatus != kDownloadComplete) {
        report.message = WM_KEYWORD_TOOL_DOWN;
        report.strFailure = FailureText(strStatus);
        return report;
    }
    SuggestionResult r = ReadSuggestionReply(strUrl, std::move(strBody));
    switch (r.outcome) {
    case SuggestionOutcome::Rows:
        report.message = WM_KEYWORD_ROWS_READY;
        report.words = std::move(r.words);
        report.counts = std::move(r.counts);
        break;
    case SuggestionOutcome::NoSuggestions:
        report.message = WM_KEYWORD_NO_SUGGESTIONS;
        break;
    case SuggestionOutcome::ToolDown:
        report.message = WM_KEYWORD_TOOL_DOWN;
        break;
    case SuggestionOutcome::NoMessage:
        report.message = 0;
        break;
    }
    return report;
}

void KeywordWorker(CLookupJob& job,
                   const std::function<void(CLookupJob&, CKeywordReport&)>& onEnd) {
    FetchPage(job);
    // One more try when the source is busy. The abort flag is left as the page set it: an
    // abort that came during the first fetch stops the second one from happening.
    if (!job.m_bAbort && OvertureUnavailable(job.m_strBody)) {
        job.m_strBody.clear();
        job.m_strFile.clear();
        FetchPage(job);
    }
    if (!LookupWanted(job))
        return;

    // The rules read the program's own text, whatever charset the source answers in.
    if (job.m_strStatus == kDownloadComplete)
        job.m_strBody =
            DecodeToUtf8(job.m_strBody, ReplyCharset(job.m_strContentType, job.m_strBody));
    // The rules run here, off the UI thread; only the hand-over waits for the page.
    CKeywordReport report =
        KeywordReportFor(job.m_strStatus, job.m_strUrl, job.m_strKey, std::move(job.m_strBody));
    if (!job.m_pPage)
        return;
    job.m_pPage->Invoke([&job, &report, &onEnd] {
        // An abort that raced the end of the fetch still silences the lookup.
        if (job.m_bAbort)
            return;
        onEnd(job, report);
    });
}
