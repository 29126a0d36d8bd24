#pragma once
// Opens a URL in the user's browser.
//
// LaunchUrl (UI thread) returns at once: a worker hands the URL to the desktop's opener, waits
// for its verdict (its exit status; one still running after a few seconds is taken to be
// showing the page), tries the registered browser when the opener failed, and then calls done
// on the UI thread with the outcome, unless context has gone meanwhile or the program is
// ending. Opens run one after the other, in the order asked. The outcome: above 32 opened;
// 32 or less a failure code, named by LaunchErrorText. It never waits for the browser itself.
#include "platform/shell.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

inline constexpr int SW_SHOW = 5;

// Failure codes, with the values the message table knows.
enum : int {
    SE_ERR_OUTOFRESOURCES = 0,
    SE_ERR_FNF = 2,
    SE_ERR_PNF = 3,
    SE_ERR_ACCESSDENIED = 5,
    SE_ERR_OOM = 8,
    ERROR_BAD_FORMAT = 11,
    SE_ERR_SHARE = 26,
    SE_ERR_ASSOCINCOMPLETE = 27,
    SE_ERR_DDETIMEOUT = 28,
    SE_ERR_DDEFAIL = 29,
    SE_ERR_DDEBUSY = 30,
    SE_ERR_NOASSOC = 31,
    SE_ERR_DLLNOTFOUND = 32,
};
// What a successful open or start returns.
inline constexpr int LAUNCH_OPENED = 33;

// The show command has no meaning for a desktop opener; it is accepted and ignored.
void LaunchUrl(const std::string& strUrl, int nShowCmd, QObject* context,
               std::function<void(int nResult)> done);
// For callers that do not look at the outcome: hands the URL on as above and returns
// LAUNCH_OPENED at once (a failure found later is not reported).
int LaunchUrl(const std::string& strUrl, int nShowCmd = SW_SHOW);

// The same, waiting for the outcome on the calling thread (any thread but the UI thread's
// event handling); *stop, when given, cuts the waits for the opener and the browser query short.
int LaunchUrlAndWait(const std::string& strUrl, const std::atomic<bool>* stop = nullptr);

// The user's text for a failure code ("Unknown Error (7) occurred." for codes not in the table).
std::string LaunchErrorText(int nCode);

// The code of a program start: LAUNCH_OPENED when it started (and, if it ended within the
// wait, ended with status 0), else the failure code for how it failed.
int LaunchCodeFor(const ProgramRun& run);

// The registered browser command cut at its first URL placeholder: a quoted one ("%1", "%u",
// "%U", "%f", "%F") first, else a bare one; without any the whole command.
std::string BrowserCommandPrefix(const std::string& strRegistered);
// The command line that opens strUrl: the prefix, a blank and the URL.
std::string BrowserCommandLine(const std::string& strRegistered, const std::string& strUrl);
// The same as an argument vector: the prefix split into words, then the URL as one argument.
std::vector<std::string> BrowserArgv(const std::string& strRegistered, const std::string& strUrl);
