#pragma once
// The keyword worker: the thread procedure of one suggestion lookup.
//
// The page makes a CLookupJob (URL, seed, its link) and starts KeywordWorker on a worker
// thread (StartLookup). The worker fetches the page, fetches once more when the reply says
// "That feature of Overture is currently not available.", reads the reply with its source's
// rules, and then, on the UI thread while it waits, calls onEnd with the outcome, unless the
// lookup was aborted or the page window is gone. onEnd is where the page resets its Go
// button, forgets the job, takes the rows into its own arrays and handles the message.
#include "net/lookup_job.h"

#include <functional>
#include <string>
#include <vector>

struct CKeywordReport {
    // WM_KEYWORD_ROWS_READY, WM_KEYWORD_NO_SUGGESTIONS, WM_KEYWORD_TOOL_DOWN, or 0 (the URL
    // belongs to no source: nothing is reported beyond the reset button).
    unsigned message = 0;
    std::string strKey;     // the seed, as the job carried it
    std::string strFailure; // for a failed fetch: what failed (FailureText)
    std::vector<std::string> words;
    std::vector<std::string> counts;
};

// What a finished fetch means for the page (pure; any thread).
CKeywordReport KeywordReportFor(const std::string& strStatus, const std::string& strUrl,
                                const std::string& strKey, std::string strBody);

// Worker thread. onEnd runs on the UI thread (through job.m_pPage) and only while the job is
// not aborted; the report is the page's to take apart.
void KeywordWorker(CLookupJob& job, const std::function<void(CLookupJob&, CKeywordReport&)>& onEnd);
