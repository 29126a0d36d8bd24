#include "controls/launch_url.h"

#include "platform/worker_set.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

namespace {

// The opener's exit status is its verdict. It usually comes within a second; an opener still
// running after this is taken to be showing the page (a plain one runs the browser itself and
// stays until the browser ends).
constexpr std::chrono::milliseconds kOpenerVerdictWait(5000);

struct LaunchRequest {
    std::string strUrl;
    bool bHasContext = false;
    QPointer<QObject> context;
    std::function<void(int)> done;
};

// One worker at a time opens the queued URLs in order, so links open in the order clicked.
struct LaunchQueue {
    std::mutex mutex;
    std::deque<LaunchRequest> requests;
    bool bDraining = false;
};

LaunchQueue& Queue() {
    static LaunchQueue queue;
    return queue;
}

void Report(LaunchRequest& request, int nResult) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!request.done || !app)
        return;
    QMetaObject::invokeMethod(
        app,
        [bHasContext = request.bHasContext, context = std::move(request.context),
         done = std::move(request.done), nResult] {
            if (bHasContext && !context)
                return;
            done(nResult);
        },
        Qt::QueuedConnection);
}

void DrainQueue(const std::atomic<bool>& stop) {
    LaunchQueue& queue = Queue();
    for (;;) {
        LaunchRequest request;
        {
            std::lock_guard lock(queue.mutex);
            if (stop)
                queue.requests.clear(); // the program is ending
            if (queue.requests.empty()) {
                queue.bDraining = false;
                return;
            }
            request = std::move(queue.requests.front());
            queue.requests.pop_front();
        }
        const int nResult = LaunchUrlAndWait(request.strUrl, &stop);
        if (!stop)
            Report(request, nResult);
    }
}

constexpr const char* kPlaceholders[] = {"%1", "%u", "%U", "%f", "%F"};

size_t FirstOf(const std::string& s, bool bQuoted) {
    size_t best = std::string::npos;
    for (const char* p : kPlaceholders) {
        const std::string needle = bQuoted ? "\"" + std::string(p) + "\"" : std::string(p);
        best = std::min(best, s.find(needle));
    }
    return best;
}

// Start errors: a missing program reads as a missing file, a busy executable as a sharing
// violation, an over-long argument list as lack of memory; errors without a fitting entry
// come back negated, so the user sees "Unknown Error (-n) occurred." rather than a wrong text.
int CodeForStartError(int nErr) {
    switch (nErr) {
    case ENOENT:
        return SE_ERR_FNF;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return SE_ERR_PNF;
    case EACCES:
    case EPERM:
        return SE_ERR_ACCESSDENIED;
    case ENOMEM:
    case E2BIG:
        return SE_ERR_OOM;
    case ENOEXEC:
        return ERROR_BAD_FORMAT;
    case ETXTBSY:
        return SE_ERR_SHARE;
    case EAGAIN:
    case EMFILE:
    case ENFILE:
        return SE_ERR_OUTOFRESOURCES;
    default:
        return -nErr;
    }
}

// Exit statuses of the desktop opener: 2 the file does not exist, 3 no program for the kind of
// URL; anything else (1 bad arguments, 4 the program failed, a signal) an association that
// does not work.
int CodeForExitStatus(int nStatus) {
    switch (nStatus) {
    case 2:
        return SE_ERR_FNF;
    case 3:
        return SE_ERR_NOASSOC;
    default:
        return SE_ERR_ASSOCINCOMPLETE;
    }
}

} // namespace

int LaunchCodeFor(const ProgramRun& run) {
    if (run.nStartError != 0)
        return CodeForStartError(run.nStartError);
    if (!run.bFinished || run.nExitCode == 0)
        return LAUNCH_OPENED;
    return CodeForExitStatus(run.nExitCode);
}

std::string BrowserCommandPrefix(const std::string& strRegistered) {
    size_t cut = FirstOf(strRegistered, true);
    if (cut == std::string::npos)
        cut = FirstOf(strRegistered, false);
    return cut == std::string::npos ? strRegistered : strRegistered.substr(0, cut);
}

std::string BrowserCommandLine(const std::string& strRegistered, const std::string& strUrl) {
    return BrowserCommandPrefix(strRegistered) + " " + strUrl;
}

std::vector<std::string> BrowserArgv(const std::string& strRegistered, const std::string& strUrl) {
    std::vector<std::string> argv = SplitExecWords(BrowserCommandPrefix(strRegistered));
    argv.push_back(strUrl);
    return argv;
}

void LaunchUrl(const std::string& strUrl, int /*nShowCmd*/, QObject* context,
               std::function<void(int)> done) {
    LaunchQueue& queue = Queue();
    {
        std::lock_guard lock(queue.mutex);
        queue.requests.push_back(
            LaunchRequest{strUrl, context != nullptr, QPointer<QObject>(context), std::move(done)});
        if (queue.bDraining)
            return;
        queue.bDraining = true;
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    AppWorkers().Start([stop] { DrainQueue(*stop); }, [stop] { *stop = true; });
}

int LaunchUrl(const std::string& strUrl, int nShowCmd) {
    LaunchUrl(strUrl, nShowCmd, nullptr, {});
    return LAUNCH_OPENED;
}

int LaunchUrlAndWait(const std::string& strUrl, const std::atomic<bool>* stop) {
    const int nShell = LaunchCodeFor(RunProgram({"xdg-open", strUrl}, kOpenerVerdictWait, stop));
    if (nShell > 32)
        return nShell;
    // A "URL" that starts like an option would reach the browser as one.
    if (!strUrl.empty() && strUrl[0] == '-')
        return nShell;
    const std::string strEntry = FindDesktopEntry(RegisteredWebBrowserEntry(stop));
    if (strEntry.empty())
        return nShell;
    const auto exec = ReadDesktopExec(strEntry);
    if (!exec)
        return nShell;
    const std::vector<std::string> argv = BrowserArgv(*exec, strUrl);
    if (argv.size() < 2)
        return nShell;
    return LaunchCodeFor(RunProgram(argv, std::chrono::milliseconds(0)));
}

std::string LaunchErrorText(int nCode) {
    switch (nCode) {
    case 0:
        return "The operating system is out\nof memory or resources.";
    case SE_ERR_FNF:
        return "The specified file was not found.";
    case SE_ERR_PNF:
        return "The specified path was not found.";
    case SE_ERR_ACCESSDENIED:
        return "The operating system denied\naccess to the specified file.";
    case SE_ERR_OOM:
        return "There was not enough memory to complete the operation.";
    case ERROR_BAD_FORMAT:
        return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case SE_ERR_SHARE:
        return "A sharing violation occurred. ";
    case SE_ERR_ASSOCINCOMPLETE:
        return "The filename association is\nincomplete or invalid.";
    case SE_ERR_DDETIMEOUT:
        return "The DDE transaction could not\nbe completed because the request timed out.";
    case SE_ERR_DDEFAIL:
        return "The DDE transaction failed.";
    case SE_ERR_DDEBUSY:
        return "The DDE transaction could not\nbe completed because other DDE "
               "transactions\nwere being processed.";
    case SE_ERR_NOASSOC:
        return "There is no application associated\nwith the given filename extension.";
    case SE_ERR_DLLNOTFOUND:
        return "The specified dynamic-link library was not found.";
    default:
        return "Unknown Error (" + std::to_string(nCode) + ") occurred.";
    }
}
