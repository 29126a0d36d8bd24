#include "net/fetch_page.h"

#include "net/messages.h"
#include "platform/prompter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

constexpr char kAccessDenied[] = "Access denied: Invalid password";
constexpr char kNoLocation[] = "Error: Site redirects with no new location";
constexpr char kUnparsable[] = "Error: the redirected URL could not be parsed.";
constexpr char kNotHttp[] = "Error: the redirected URL does not reference a HTTP resource.";
constexpr char kBadStatus[] = "Error: Bad status code";
constexpr char kDefaultProgress[] = "%d bytes transferred";
constexpr char kStopped[] = "The transfer was stopped";

// Abandons a fetch whose status text is already set: 1 access denied, 2 redirect failed.
struct CUpdateException {
    int m_nCode;
};
// The HTTP client failed; its own text becomes the status.
struct CClientError {
    std::string m_strText;
};

const char* PhaseText(int nCode) {
    switch (nCode) {
    case kHttpResolving:
        return "Looking up server";
    case kHttpResolved:
        return "Server located";
    case kHttpConnecting:
        return "Connecting to server";
    case kHttpConnected:
        return "Connected to server";
    case kHttpSending:
        return "Sending request to server";
    case kHttpSent:
        return "Request sent to server";
    case kHttpReceiving:
        return "Receiving response from server";
    case kHttpReceived:
        return "Received response from server";
    case kHttpClosing:
        return "Closing connection";
    case kHttpClosed:
        return "Connection closed";
    default:
        return nullptr;
    }
}

// Sends a status text unless the flag is set; the flag is looked at again on the UI thread
// just before the page's handler runs, so nothing arrives after the page raised it.
void SendUnless(CLookupJob& job, const std::atomic<bool>& flag, const std::string& text) {
    if (!job.m_pPage || flag)
        return;
    const CPageMessage msg{WM_LOOKUP_STATUS, kStatusText, 0, text};
    job.m_pPage->Invoke([&] {
        if (!flag)
            job.m_pPage->Send(msg);
    });
}

std::unique_ptr<CHttpRequest> SendRequest(CFetchSession& session, const std::string& strUrl,
                                          unsigned nFlags) {
    auto request = session.OpenRequest(strUrl, nFlags);
    request->AddRequestHeaders(kFetchHeaders);
    if (!request->Send())
        throw CClientError{request->ErrorText()};
    return request;
}

std::string RealmOf(const std::string& strChallenge) {
    const auto pos = strChallenge.find("realm=");
    if (pos == std::string::npos)
        return std::string();
    std::string realm = strChallenge.substr(pos + 6);
    if (!realm.empty() && realm.front() == '"') {
        const auto close = realm.find('"', 1);
        return realm.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return realm.substr(0, realm.find_first_of(", "));
}

// Asks the user on the UI thread; a page that is gone or a lookup the user left counts as a
// cancel.
std::optional<CCredentials> AskCredentials(CLookupJob& job, const CHttpRequest& request) {
    std::optional<CCredentials> answer;
    if (!job.m_pPage || job.m_bAbort)
        return answer;
    CHttpUrlParts parts;
    std::string site = job.m_strUrl;
    if (SplitHttpUrl(job.m_strUrl, parts))
        site = parts.strHost + ":" + std::to_string(parts.nPort);
    const std::string realm = RealmOf(request.Header("WWW-Authenticate"));
    job.m_pPage->Invoke([&] {
        if (!job.m_bAbort)
            answer = Prompter().AskCredentials(site, realm);
    });
    return answer;
}

// Room for the whole body when its length is known, never more than can be kept.
size_t ReserveFor(const std::string& contentLength, int32_t nByteLimit) {
    char* end = nullptr;
    const long long declared = std::strtoll(contentLength.c_str(), &end, 10);
    if (contentLength.empty() || end == contentLength.c_str() || declared <= 0)
        return 0;
    long long room = std::min<long long>(declared, kReplyHardCap + kPieceSize);
    if (nByteLimit > 0)
        room = std::min<long long>(room, static_cast<long long>(nByteLimit) + kPieceSize);
    return static_cast<size_t>(room);
}

void Wipe(std::string& s) {
    explicit_bzero(s.data(), s.size());
    s.clear();
}

void Fetch(CLookupJob& job, CFetchSession& session, std::unique_ptr<CHttpRequest>& request) {
    // The flag is kept for the request; TLS itself follows each address's own scheme.
    unsigned flags =
        CHttpSession::kReload | CHttpSession::kKeepConnection | CHttpSession::kNoAutoRedirect;
    if (job.m_strUrl.find("https://") != std::string::npos)
        flags |= CHttpSession::kSecure;

    request = SendRequest(session, job.m_strUrl, flags);
    int status = request->StatusCode();

    if (status == 401) {
        std::optional<CCredentials> credentials = AskCredentials(job, *request);
        if (!credentials) {
            job.m_strStatus = kAccessDenied;
            throw CUpdateException{1};
        }
        request->SetCredentials(credentials->strUser, credentials->strPassword);
        Wipe(credentials->strPassword);
        if (!request->Send())
            throw CClientError{request->ErrorText()};
        status = request->StatusCode();
    }

    if (status == 301 || status == 302 || status == 303) {
        // At the start of a header line only, so "Content-Location: " is not taken for it.
        const std::string& raw = request->RawHeaders();
        const auto found = raw.find("\nLocation: ");
        if (found == std::string::npos) {
            job.m_strStatus = kNoLocation;
            throw CUpdateException{2};
        }
        const auto start = found + 11;
        auto end = raw.find('\n', start);
        if (end == std::string::npos)
            end = raw.size();
        std::string target = raw.substr(start, end - start);
        if (!target.empty() && target.back() == '\r')
            target.pop_back();
        // A fragment names a place in the page, never a part of the request.
        target = target.substr(0, target.find('#'));

        request->Close();
        request.reset();

        CHttpUrlParts parts;
        if (!SplitHttpUrl(target, parts)) {
            job.m_strStatus = kUnparsable;
            throw CUpdateException{2};
        }
        if (parts.strScheme != "http") {
            job.m_strStatus = kNotHttp;
            throw CUpdateException{2};
        }
        request = SendRequest(session, target, flags);
        if (request->StatusCode() != 200) {
            job.m_strStatus = kBadStatus;
            throw CUpdateException{2};
        }
    }

    job.m_strContentType = request->Header("Content-Type");
    std::string& body = job.m_strBody;
    body.clear();
    body.reserve(ReserveFor(request->Header("Content-Length"), job.m_nByteLimit));
    long long total = 0;
    size_t kept = 0; // bytes of body that are page text; the client may have appended more
    session.m_bQuiet = true;
    for (;;) {
        // An aborted transfer stops here and its connection closes at once.
        if (job.m_bAbort) {
            body.resize(kept);
            throw CClientError{kStopped};
        }
        const long n = request->Fill(body, kept, kPieceSize);
        if (n < 0) {
            body.resize(kept);
            throw CClientError{job.m_bAbort ? std::string(kStopped) : request->ErrorText()};
        }
        if (n == 0)
            break;
        // A NUL byte ends its piece's text.
        const char* piece = body.data() + kept;
        const char* nul = static_cast<const char*>(memchr(piece, '\0', static_cast<size_t>(n)));
        const size_t text = nul ? static_cast<size_t>(nul - piece) : static_cast<size_t>(n);
        if (nul)
            body.erase(kept + text, static_cast<size_t>(n) - text);
        kept += text;
        total += n;
        if (job.m_pPage && !job.m_bAbort)
            SendUnless(job, job.m_bAbort, FormatProgress(job.m_strProgressFormat, total));
        if (job.m_nByteLimit != 0 && total > job.m_nByteLimit)
            break;
        if (total > kReplyHardCap) {
            body.resize(kept);
            throw CClientError{kTooLarge};
        }
    }
    body.resize(kept);
    if (!job.m_bAbort)
        session.m_bQuiet = false;
    job.m_strStatus = kDownloadComplete;
    request->Close();
}

} // namespace

CFetchSession::CFetchSession() : CHttpSession(kFetchAgent, 1) {}

void CFetchSession::OnStatusCallback(uintptr_t, int nCode, const std::string&) {
    if (const char* text = PhaseText(nCode))
        m_strText = text;
    if (!m_bQuiet && m_pPage) {
        if (m_pJob) {
            SendUnless(*m_pJob, m_pJob->m_bQuiet, m_strPrefix + m_strText);
        } else {
            m_pPage->Send(CPageMessage{WM_LOOKUP_STATUS, kStatusText, 0, m_strPrefix + m_strText});
        }
    }
    m_strText += "\r\n";
}

std::string StatusPrefixOf(const std::string& strFormat) {
    const auto colon = strFormat.find(':');
    if (colon == std::string::npos)
        return strFormat;
    return strFormat.substr(0, colon + 2);
}

std::string FormatProgress(const std::string& strFormat, long long nTotal) {
    const std::string& format = strFormat.empty() ? std::string(kDefaultProgress) : strFormat;
    std::string out;
    bool number = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 'd' && !number) {
                out += std::to_string(nTotal);
                number = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

void FetchPage(CLookupJob& job) {
    delete job.m_pSession;
    job.m_pSession = nullptr;
    auto session = std::make_unique<CFetchSession>();
    session->m_pPage = job.m_pPage;
    session->m_strPrefix = StatusPrefixOf(job.m_strProgressFormat);
    session->m_pJob = &job;
    // The user's abort stops the transfer as the program's end does.
    session->SetStopFlag(&job.m_bAbort);
    job.m_pSession = session.get();
    session->EnableStatusCallback(true);

    std::unique_ptr<CHttpRequest> request;
    try {
        Fetch(job, *session, request);
    } catch (const CUpdateException&) {
        // The status text is set.
    } catch (const CClientError& e) {
        job.m_strStatus = e.m_strText;
    } catch (const std::exception& e) {
        job.m_strStatus = e.what();
    }
    // Closing reports its phases: the line that says what failed comes after them.
    request.reset();
    if (job.m_strStatus != kDownloadComplete)
        SendUnless(job, job.m_bQuiet, session->m_strPrefix + FailureText(job.m_strStatus));
    job.m_pSession = nullptr;
    session.reset();
}

std::string FailureText(const std::string& strStatus) {
    if (strStatus.rfind("Error", 0) == 0 || strStatus.rfind("Access denied", 0) == 0)
        return strStatus;
    return "Error: " + strStatus;
}
