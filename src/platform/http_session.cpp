/*
 * Runs HTTP fetches over curl while the caller waits, reporting each stage through the session's
 * status callback. OpenRequest encodes the address and builds a CHttpRequest, Send runs the
 * transfer until the answer's headers are complete, and Read or Fill then pull the body by running
 * it further. Drive is the one loop behind all three: it steps curl, watches the stop flag and
 * applies the receive time-out, while callbacks from curl fill the state in Impl. New sessions
 * copy process-wide defaults that a mutex guards.
 */
#include "platform/http_session.h"

#include "platform/http_global.h"

#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

namespace {

std::mutex g_defaultsMutex;
CHttpTimeouts g_timeouts;
std::string g_caFile;

constexpr size_t kMaxErrorText = 1023;
constexpr char kStoppedText[] = "The transfer was stopped";
// How often a waiting transfer looks at its stop flag and receive time-out.
constexpr int kPollMs = 25;

bool EqualNoCaseAscii(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A line without a colon gives an empty name, which AddRequestHeaders skips. Blanks before the
// colon are cut, so "Host : x" gives "Host".
std::string HeaderName(const std::string& line) {
    const auto colon = line.find(':');
    std::string name = line.substr(0, colon == std::string::npos ? 0 : colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    return name;
}

} // namespace

void SetDefaultHttpTimeouts(const CHttpTimeouts& timeouts) {
    std::lock_guard lock(g_defaultsMutex);
    g_timeouts = timeouts;
}

CHttpTimeouts DefaultHttpTimeouts() {
    std::lock_guard lock(g_defaultsMutex);
    return g_timeouts;
}

void SetDefaultHttpCaFile(const std::string& strPath) {
    std::lock_guard lock(g_defaultsMutex);
    g_caFile = strPath;
}

std::string DefaultHttpCaFile() {
    std::lock_guard lock(g_defaultsMutex);
    return g_caFile;
}

// Percent-encodes control characters, blanks, bytes outside ASCII and "#": "c# tips" becomes
// "c%23%20tips". "%" passes unchanged, so escapes already in the address are kept and encoding
// twice gives the same text as once.
std::string EncodeRequestUrl(const std::string& strUrl) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(strUrl.size());
    for (const char c : strUrl) {
        const auto b = static_cast<unsigned char>(c);
        // A request never carries a fragment, so "#" in a built address is data ("c# tips")
        // and would otherwise cut the query short.
        if (b <= 0x20 || b >= 0x7F || c == '#') {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

bool SplitHttpUrl(const std::string& strUrl, CHttpUrlParts& parts) {
    CURLU* h = curl_url();
    if (!h)
        return false;
    bool ok = curl_url_set(h, CURLUPART_URL, EncodeRequestUrl(strUrl).c_str(),
                           CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) == CURLUE_OK;
    auto get = [&](CURLUPart what, unsigned flags, std::string& into) {
        char* text = nullptr;
        const CURLUcode rc = curl_url_get(h, what, &text, flags);
        if (rc == CURLUE_OK && text)
            into = text;
        curl_free(text);
        return rc;
    };
    std::string port, query;
    if (ok)
        ok = get(CURLUPART_SCHEME, 0, parts.strScheme) == CURLUE_OK &&
             get(CURLUPART_HOST, 0, parts.strHost) == CURLUE_OK && !parts.strHost.empty();
    if (ok) {
        // Schemes curl does not know have no default port; they only need to split.
        get(CURLUPART_PORT, CURLU_DEFAULT_PORT, port);
        parts.nPort = port.empty() ? 0 : std::atoi(port.c_str());
        get(CURLUPART_PATH, 0, parts.strObject);
        if (get(CURLUPART_QUERY, 0, query) == CURLUE_OK && !query.empty())
            parts.strObject += "?" + query;
        std::transform(parts.strScheme.begin(), parts.strScheme.end(), parts.strScheme.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    curl_url_cleanup(h);
    return ok;
}

// ---------------------------------------------------------------------------------------------

CHttpSession::CHttpSession(std::string strAgent, uintptr_t nContext)
    : m_strAgent(std::move(strAgent)), m_nContext(nContext), m_timeouts(DefaultHttpTimeouts()),
      m_strCaFile(DefaultHttpCaFile()) {}

CHttpSession::~CHttpSession() = default;

void CHttpSession::OnStatusCallback(uintptr_t, int, const std::string&) {}

void CHttpSession::ReportStatus(int nCode, const std::string& strInfo) {
    if (m_bCallback)
        OnStatusCallback(m_nContext, nCode, strInfo);
}

// The request is given this session and may report through it even from its destructor, so the
// session must still exist then.
std::unique_ptr<CHttpRequest> CHttpSession::OpenRequest(const std::string& strUrl,
                                                        unsigned nFlags) {
    return std::unique_ptr<CHttpRequest>(new CHttpRequest(*this, EncodeRequestUrl(strUrl), nFlags));
}

// ---------------------------------------------------------------------------------------------

struct CHttpRequest::Impl {
    CHttpRequest& owner;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    std::vector<std::string> headerLines;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    bool added = false;       // the easy handle is in the multi handle: a transfer runs
    bool connected = false;   // the request is about to go out on a connection
    bool firstHeader = false; // a byte of the answer arrived
    bool headersDone = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    std::string ownError;        // set when we end the transfer ourselves
    std::string body;            // what arrived with the headers, or everything when Read is used
    std::string* sink = nullptr; // inside Fill: the caller's body
    size_t bodyPos = 0;
    size_t received = 0;
    int socketsClosed = 0;
    // Set when the request goes out and renewed by each header line and body chunk; the receive
    // time-out is measured from here.
    std::chrono::steady_clock::time_point lastByte;

    explicit Impl(CHttpRequest& o) : owner(o) {}

    CHttpSession& Session() { return owner.m_session; }

    // curl calls this for each address it tries, so a host with several addresses may report
    // resolved and connecting more than once. The name conversion is numeric and asks no server;
    // for other address families the reported host stays empty.
    static curl_socket_t OpenSocket(void* p, curlsocktype, curl_sockaddr* addr) {
        auto* self = static_cast<Impl*>(p);
        char host[64] = {};
        if (addr->family == AF_INET || addr->family == AF_INET6) {
            char service[16];
            getnameinfo(&addr->addr, addr->addrlen, host, sizeof host, service, sizeof service,
                        NI_NUMERICHOST | NI_NUMERICSERV);
        }
        self->Session().ReportStatus(kHttpResolved, host);
        self->Session().ReportStatus(kHttpConnecting, host);
        return ::socket(addr->family, addr->socktype, addr->protocol);
    }

    // Only counts and reports nothing itself, since curl may also call this while the destructor
    // frees the handles.
    static int CloseSocket(void* p, curl_socket_t fd) {
        auto* self = static_cast<Impl*>(p);
        ++self->socketsClosed;
        return ::close(fd);
    }

    // curl calls this once the connection stands, before it sends the request. Starting the
    // receive clock here keeps the time spent on resolving and connecting out of it; curl's own
    // connect limit covers that part.
    static int PreRequest(void* p, char*, char*, int, int) {
        auto* self = static_cast<Impl*>(p);
        self->connected = true;
        self->lastByte = std::chrono::steady_clock::now();
        self->Session().ReportStatus(kHttpConnected);
        self->Session().ReportStatus(kHttpSending);
        return CURL_PREREQFUNC_OK;
    }

    // curl passes one whole header line per call, the blank end line included, and fails the
    // transfer if the return value differs from the size given.
    static size_t OnHeader(char* data, size_t size, size_t count, void* p) {
        auto* self = static_cast<Impl*>(p);
        const size_t n = size * count;
        self->lastByte = std::chrono::steady_clock::now();
        if (!self->firstHeader) {
            self->firstHeader = true;
            self->Session().ReportStatus(kHttpSent);
            self->Session().ReportStatus(kHttpReceiving);
        }
        std::string line(data, n);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new status line: an interim answer (100 Continue) starts over.
            self->owner.m_strRawHeaders.clear();
            long code = 0;
            curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
            self->owner.m_nStatus = static_cast<int>(code);
        }
        self->owner.m_strRawHeaders += line;
        if (line == "\r\n" || line == "\n") {
            long code = 0;
            curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
            self->owner.m_nStatus = static_cast<int>(code);
            // A 100 block ends here without setting headersDone, so Drive goes on. The status line
            // that follows clears its headers, and only the final answer, say 200, lets Send
            // return.
            if (code < 100 || code >= 200) {
                self->headersDone = true;
                self->Session().ReportStatus(kHttpReceived);
            }
        }
        return n;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* p) {
        auto* self = static_cast<Impl*>(p);
        const size_t n = size * count;
        self->lastByte = std::chrono::steady_clock::now();
        self->received += n;
        if (self->sink) {
            self->sink->append(data, n);
            return n;
        }
        // Compact what Read() has handed over, so a long body does not hold it twice.
        if (self->bodyPos > 65536 && self->bodyPos * 2 > self->body.size()) {
            // With 100000 of 150000 bytes read, both tests hold and the last 50000 bytes move to
            // the front. As more than half has been read, fewer bytes are moved than dropped,
            // which keeps the cost low.
            self->body.erase(0, self->bodyPos);
            self->bodyPos = 0;
        }
        self->body.append(data, n);
        return n;
    }

    // A non-zero return makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK. This catches a
    // stop while curl is busy inside curl_multi_perform; Drive tests the same flag between steps.
    static int OnProgress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<Impl*>(p);
        const auto* stop = self->Session().StopFlag();
        return stop && stop->load() ? 1 : 0;
    }

    // curl forbids removing a handle from within its callbacks, so only Drive calls this, after
    // curl_multi_perform has returned.
    void Finish(CURLcode code, std::string text) {
        done = true;
        result = code;
        ownError = std::move(text);
        if (added) {
            curl_multi_remove_handle(multi, easy);
            added = false;
        }
    }

    // Runs the transfer until ready() holds or it ends.
    void Drive(const std::function<bool()>& ready) {
        // A transfer that ended earlier leaves done set, and a closed one leaves added false;
        // either way the loop is skipped and callers work with what is buffered.
        while (added && !done && !ready()) {
            int running = 0;
            const CURLMcode mc = curl_multi_perform(multi, &running);
            if (mc != CURLM_OK) {
                Finish(CURLE_FAILED_INIT, curl_multi_strerror(mc));
                return;
            }
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    done = true;
                    result = msg->data.result;
                }
            // Tested before the stop flag and the time-out, so data that has just met the caller's
            // need is delivered rather than lost to either.
            if (done || ready())
                return;
            const auto* stop = Session().StopFlag();
            if (stop && stop->load()) {
                Finish(CURLE_ABORTED_BY_CALLBACK, kStoppedText);
                return;
            }
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - lastByte);
            // Applies only after PreRequest. curl_multi_perform has run first, so data already
            // waiting renews lastByte before this test, even if the caller paused between reads.
            if (connected && waited > Session().Timeouts().receive) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "Operation timed out after %lld milliseconds with %zu bytes "
                              "received",
                              static_cast<long long>(waited.count()), received);
                Finish(CURLE_OPERATION_TIMEDOUT, text);
                return;
            }
            curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
        }
    }

    // Text set by Finish comes first, then the stop text, then curl's detailed message, and last
    // its general text for the code. The stop is tested ahead of errorBuffer so that it reads the
    // same whether OnProgress or Drive noticed it.
    std::string ErrorOf() const {
        std::string text = !ownError.empty()                     ? ownError
                           : result == CURLE_ABORTED_BY_CALLBACK ? std::string(kStoppedText)
                           : errorBuffer[0]                      ? std::string(errorBuffer)
                                            : std::string(curl_easy_strerror(result));
        if (text.size() > kMaxErrorText)
            text.resize(kMaxErrorText);
        return text;
    }

    // However many sockets were closed since the last report, say a failed address and then the
    // one used, the session hears of one closing.
    void ReportClosed() {
        if (socketsClosed > 0) {
            socketsClosed = 0;
            Session().ReportStatus(kHttpClosing);
            Session().ReportStatus(kHttpClosed);
        }
    }
};

CHttpRequest::CHttpRequest(CHttpSession& session, std::string strUrl, unsigned nFlags)
    : m_session(session), m_strUrl(std::move(strUrl)), m_nFlags(nFlags),
      m_pImpl(std::make_unique<Impl>(*this)) {
    Impl& d = *m_pImpl;
    d.easy = curl_easy_init();
    d.multi = curl_multi_init();
    if (!d.easy || !d.multi)
        return;
    CURL* e = d.easy;
    curl_easy_setopt(e, CURLOPT_URL, m_strUrl.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    // Plain HTTP/1.1 everywhere, so raw headers always read as status line plus header lines.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back as an ordinary answer with its 3xx status, for the caller to act on.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    // One connection per request, so its closing is reported inside the fetch.
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Otherwise a proxy's answer to CONNECT would reach OnHeader and, with its 200, look like the
    // end of the real headers.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(session.Timeouts().connect.count()));
    // Covers the whole transfer, body included. The receive limit is not given to curl; Drive
    // applies it.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(session.Timeouts().total.count()));
    if (!session.CaFile().empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, session.CaFile().c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, d.errorBuffer);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Impl::OpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &d);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &Impl::CloseSocket);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &d);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Impl::PreRequest);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &d);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &d);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &d);
    // curl calls the progress function only with this option off; without the line OnProgress
    // would not run.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &d);
}

CHttpRequest::~CHttpRequest() {
    // Close goes first so that a last closing is still reported. Freeing the handles can call
    // CloseSocket, which needs Impl, and Impl lives until this body has ended.
    Close();
    Impl& d = *m_pImpl;
    if (d.easy)
        curl_easy_cleanup(d.easy);
    if (d.multi)
        curl_multi_cleanup(d.multi);
    // Sockets curl keeps until its handles go are closed only now.
    d.socketsClosed = 0;
    // curl uses the header list without copying it, so it is freed only after the easy handle.
    curl_slist_free_all(d.headerList);
}

// Takes one or more header lines, each ended by a line feed with or without a carriage return. The
// first line for a name wins, across calls too and whatever its case: after "Accept: a", a later
// "ACCEPT: b" is dropped, as is a line without a colon.
void CHttpRequest::AddRequestHeaders(const std::string& strLines) {
    Impl& d = *m_pImpl;
    size_t pos = 0;
    while (pos < strLines.size()) {
        size_t end = strLines.find('\n', pos);
        if (end == std::string::npos)
            end = strLines.size();
        std::string line = strLines.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        const std::string name = HeaderName(line);
        if (name.empty())
            continue;
        const bool present =
            std::any_of(d.headerLines.begin(), d.headerLines.end(), [&](const std::string& l) {
                return EqualNoCaseAscii(HeaderName(l), name);
            });
        if (present)
            continue;
        d.headerLines.push_back(line);
        d.headerList = curl_slist_append(d.headerList, line.c_str());
    }
    if (d.easy)
        curl_easy_setopt(d.easy, CURLOPT_HTTPHEADER, d.headerList);
}

// With Basic as the only method allowed, curl sends the credentials with the first request instead
// of waiting for a 401.
void CHttpRequest::SetCredentials(const std::string& strUser, const std::string& strPassword) {
    Impl& d = *m_pImpl;
    if (!d.easy)
        return;
    curl_easy_setopt(d.easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(d.easy, CURLOPT_USERNAME, strUser.c_str());
    curl_easy_setopt(d.easy, CURLOPT_PASSWORD, strPassword.c_str());
}

// Returns true once a final answer's headers are complete, whatever the status, so a 404 is a
// success here. It can be called again on the same request, which discards the earlier answer.
bool CHttpRequest::Send() {
    Impl& d = *m_pImpl;
    if (!d.easy || !d.multi) {
        m_strError = *HttpLibraryProblem() ? HttpLibraryProblem() : "Out of memory";
        return false;
    }
    // A finished transfer is still added, and a handle must leave the multi handle before it can
    // be added again.
    if (d.added) {
        curl_multi_remove_handle(d.multi, d.easy);
        d.added = false;
    }
    d.ReportClosed();
    d.connected = d.firstHeader = d.headersDone = d.done = false;
    d.result = CURLE_OK;
    d.ownError.clear();
    d.errorBuffer[0] = '\0';
    d.body.clear();
    d.bodyPos = 0;
    d.received = 0;
    m_nStatus = 0;
    m_strRawHeaders.clear();
    m_strError.clear();

    m_session.ReportStatus(kHttpResolving);
    d.lastByte = std::chrono::steady_clock::now();
    const CURLMcode mc = curl_multi_add_handle(d.multi, d.easy);
    if (mc != CURLM_OK) {
        m_strError = curl_multi_strerror(mc);
        return false;
    }
    d.added = true;
    d.Drive([&] { return d.headersDone; });
    // A transfer that failed after its headers still counts as answered; Read or Fill reports the
    // error once the bytes that arrived are used up.
    if (d.headersDone)
        return true;
    if (d.done && d.result == CURLE_OK) {
        // Ended cleanly without any answer header: nothing usable came back.
        d.result = CURLE_GOT_NOTHING;
    }
    m_strError = d.ErrorOf();
    return false;
}

// Gives the value of the first header with that name in any case, without leading blanks or the
// line end. A missing header and an empty one both give an empty string.
std::string CHttpRequest::Header(const std::string& strName) const {
    size_t pos = 0;
    while (pos < m_strRawHeaders.size()) {
        size_t end = m_strRawHeaders.find('\n', pos);
        if (end == std::string::npos)
            end = m_strRawHeaders.size();
        std::string line = m_strRawHeaders.substr(pos, end - pos);
        pos = end + 1;
        if (EqualNoCaseAscii(HeaderName(line), strName)) {
            std::string value = line.substr(line.find(':') + 1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
                value.pop_back();
            const auto first = value.find_first_not_of(" \t");
            return first == std::string::npos ? std::string() : value.substr(first);
        }
    }
    return std::string();
}

// Waits until nMax bytes are buffered or the transfer ends, so a short count means no more will
// come: 10 bytes left with nMax 4 come as 4, 4, 2, then 0. For a non-zero nMax, 0 is a clean end
// and -1 an error with m_strError set.
long CHttpRequest::Read(char* pBuffer, size_t nMax) {
    Impl& d = *m_pImpl;
    if (nMax == 0)
        return 0;
    d.Drive([&] { return d.body.size() - d.bodyPos >= nMax; });
    const size_t n = std::min(nMax, d.body.size() - d.bodyPos);
    if (n > 0) {
        std::copy_n(d.body.data() + d.bodyPos, n, pBuffer);
        d.bodyPos += n;
        return static_cast<long>(n);
    }
    if (d.done && d.result == CURLE_OK && d.headersDone)
        return 0;
    m_strError = d.done ? d.ErrorOf() : std::string("The request is not open");
    return -1;
}

// Like Read, but appends to the caller's string and counts from offset nFrom. curl delivers whole
// chunks, so body can grow past nFrom + nMax: a 16000-byte chunk with nFrom 0 and nMax 1000
// returns 1000, and a next call with nFrom 1000 returns at once, as 15000 bytes are already there.
long CHttpRequest::Fill(std::string& body, size_t nFrom, size_t nMax) {
    Impl& d = *m_pImpl;
    // These bytes come before anything still to arrive, so they are moved first, even when nMax is
    // 0.
    if (!d.body.empty()) {
        // What came in with the headers.
        body.append(d.body, d.bodyPos);
        d.body.clear();
        d.body.shrink_to_fit();
        d.bodyPos = 0;
    }
    const auto have = [&] { return body.size() > nFrom ? body.size() - nFrom : 0; };
    if (nMax == 0)
        return 0;
    d.sink = &body;
    d.Drive([&] { return have() >= nMax; });
    // The pointer is to the caller's string, which may be gone after this call; later bytes go to
    // Impl's own body again.
    d.sink = nullptr;
    const size_t n = std::min(nMax, have());
    if (n > 0)
        return static_cast<long>(n);
    if (d.done && d.result == CURLE_OK && d.headersDone)
        return 0;
    m_strError = d.done ? d.ErrorOf() : std::string("The request is not open");
    return -1;
}

// Stops a running transfer and reports a closed socket. Status, headers and buffered bytes stay,
// so Read can still hand out what had arrived, and a second call does nothing.
void CHttpRequest::Close() {
    Impl& d = *m_pImpl;
    if (d.added) {
        curl_multi_remove_handle(d.multi, d.easy);
        d.added = false;
    }
    d.ReportClosed();
}
