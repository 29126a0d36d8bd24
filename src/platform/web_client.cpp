#include "platform/web_client.h"

#include "platform/http_global.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#ifndef LEXORIA_VERSION
#define LEXORIA_VERSION "1.0"
#endif

namespace {

// How often a waiting transfer looks at its stop flag.
constexpr int kPollMs = 20;

// The casts matter: tolower is undefined for negative char values.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(std::string s) {
    const char* blanks = " \t\r\n";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    s.erase(s.find_last_not_of(blanks) + 1);
    return s.substr(first);
}

struct CTransfer {
    const CWebRequest& req;
    CWebResponse& res;
    EWebError writeError = kWebOk;
    int nWriteErrno = 0;
    // When a byte last came (any header or body byte), for the stall limit.
    std::chrono::steady_clock::time_point lastMoved = std::chrono::steady_clock::now();
    bool bStalled = false;
    bool bEncoded = false; // the current answer has a Content-Encoding: its length is not ours
    int64_t nAnnounced = -1;

    void Progress() {
        // Once the body is decoded its byte count cannot be compared with the announced length, so
        // -1 (unknown) is passed as the total.
        if (req.onProgress)
            req.onProgress(res.nBodyBytes, bEncoded ? -1 : nAnnounced);
    }
};

size_t OnHeader(char* pData, size_t nSize, size_t nCount, void* pUser) {
    auto& t = *static_cast<CTransfer*>(pUser);
    const size_t n = nSize * nCount;
    t.lastMoved = std::chrono::steady_clock::now();
    std::string line(pData, n);
    // Every answer of a redirect chain starts with its status line: keep the last one's.
    if (line.rfind("HTTP/", 0) == 0) {
        t.res.headers.clear();
        t.bEncoded = false;
        t.nAnnounced = -1;
        return n;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos)
        return n;
    std::string name = Trim(line.substr(0, colon));
    std::string value = Trim(line.substr(colon + 1));
    if (EqualNoCase(name, "Content-Encoding") && !EqualNoCase(value, "identity"))
        t.bEncoded = true;
    if (EqualNoCase(name, "Content-Length")) {
        char* end = nullptr;
        const long long v = std::strtoll(value.c_str(), &end, 10);
        if (end && *end == '\0' && !value.empty() && v >= 0)
            t.nAnnounced = v;
    }
    t.res.headers.emplace_back(std::move(name), std::move(value));
    return n;
}

// False with errno set when the file takes no more (EFBIG, ENOSPC, EIO, ...).
bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

size_t OnBody(char* pData, size_t nSize, size_t nCount, void* pUser) {
    auto& t = *static_cast<CTransfer*>(pUser);
    const size_t n = nSize * nCount;
    t.lastMoved = std::chrono::steady_clock::now();
    const uint64_t limit = t.req.nByteLimit;
    size_t take = n;
    if (limit != 0 && t.res.nBodyBytes + n > limit) {
        take = static_cast<size_t>(limit - t.res.nBodyBytes);
        t.writeError = kWebTooLarge;
    }
    if (t.req.onData) {
        if (take > 0 && !t.req.onData(pData, take)) {
            t.writeError = kWebWriteFailed;
            return 0;
        }
    } else if (t.req.nFd >= 0) {
        if (take > 0 && !WriteAll(t.req.nFd, pData, take)) {
            t.nWriteErrno = errno;
            t.writeError = kWebWriteFailed;
            return 0;
        }
    } else {
        t.res.strBody.append(pData, take);
    }
    t.res.nBodyBytes += take;
    t.Progress();
    // Taking fewer bytes than given ends the transfer.
    return t.writeError == kWebTooLarge ? 0 : n;
}

// Called on every turn of the transfer, and about once a second while nothing comes.
int OnXferInfo(void* pUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<CTransfer*>(pUser);
    if (t.req.pStop && t.req.pStop->load())
        return 1;
    // Our own measure, not the client's low-speed limit: that one averages the rate over the
    // last few seconds, so a burst then silence would pass for moving data seconds longer,
    // and its time-out could not be told from the whole transfer's.
    if (t.req.stallTime.count() > 0 &&
        std::chrono::steady_clock::now() - t.lastMoved >= t.req.stallTime) {
        t.bStalled = true;
        return 1;
    }
    return 0;
}

bool Stopped(const CWebRequest& req) {
    return req.pStop && req.pStop->load();
}

} // namespace

// Returns the first match, whatever the case of the name. An absent header and an empty one look
// the same.
std::string CWebResponse::Header(const std::string& strName) const {
    for (const auto& [name, value] : headers)
        if (EqualNoCase(name, strName))
            return value;
    return std::string();
}

// The length as the last answer announced it, digits only, else -1. For an encoded body it differs
// from nBodyBytes.
int64_t CWebResponse::ContentLength() const {
    const std::string v = Header("Content-Length");
    if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::strtoll(v.c_str(), nullptr, 10);
}

std::string WebUserAgent() {
    return std::string("Lexoria/") + LEXORIA_VERSION + " (+" + LEXORIA_HOMEPAGE + ")";
}

// Seconds to wait from now: "120" gives 120, a date 90 seconds ahead gives 90, a past date 0, and
// a value that is neither gives -1.
long ParseRetryAfter(const std::string& strValue, std::chrono::system_clock::time_point now) {
    const std::string v = Trim(strValue);
    if (v.empty())
        return -1;
    if (std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Capped by digit count, so strtol cannot overflow even a 32-bit long.
        if (v.size() > 9)
            return 999999999L;
        return std::strtol(v.c_str(), nullptr, 10);
    }
    // curl_getdate reads the HTTP date forms (RFC 1123, 850 and asctime).
    const time_t when = curl_getdate(v.c_str(), nullptr);
    if (when == -1)
        return -1;
    const auto delta = when - std::chrono::system_clock::to_time_t(now);
    return delta > 0 ? static_cast<long>(delta) : 0;
}

CWebResponse WebGet(const CWebRequest& req) {
    CWebResponse res;
    CTransfer t{req, res};
    CURL* e = curl_easy_init();
    CURLM* m = curl_multi_init();
    curl_slist* headers = nullptr;
    if (!e || !m) {
        res.strError =
            *HttpLibraryProblem() ? HttpLibraryProblem() : "The HTTP client could not start.";
        if (e)
            curl_easy_cleanup(e);
        if (m)
            curl_multi_cleanup(m);
        return res;
    }
    char errbuf[CURL_ERROR_SIZE] = {};
    const bool bPlain = req.strUrl.size() >= 7 && EqualNoCase(req.strUrl.substr(0, 7), "http://");
    curl_easy_setopt(e, CURLOPT_URL, req.strUrl.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A plain address may lead to another plain one; a secure one never falls back to plain.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, bPlain ? "http,https" : "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, req.nMaxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, req.nMaxRedirects);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!req.strCaFile.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, req.strCaFile.c_str());
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    if (!req.strUserAgent.empty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, req.strUserAgent.c_str());
    for (const auto& line : req.headers)
        headers = curl_slist_append(headers, line.c_str());
    if (headers)
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    const long ms = static_cast<long>(std::max<int64_t>(1, req.timeout.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ms);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ms);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnXferInfo);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);

    t.lastMoved = std::chrono::steady_clock::now();
    CURLcode rc = CURLE_OK;
    bool bDone = false;
    bool bStopped = false;
    curl_multi_add_handle(m, e);
    while (!bDone) {
        if (Stopped(req)) {
            bStopped = true;
            break;
        }
        int running = 0;
        const CURLMcode mc = curl_multi_perform(m, &running);
        if (mc != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            std::snprintf(errbuf, sizeof errbuf, "%s", curl_multi_strerror(mc));
            break;
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                rc = msg->data.result;
                bDone = true;
            }
        }
        if (!bDone)
            curl_multi_poll(m, nullptr, 0, kPollMs, nullptr);
    }
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    res.nStatus = static_cast<int>(status);
    curl_easy_getinfo(e, CURLINFO_REDIRECT_COUNT, &res.nRedirects);
    char* effective = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        res.strEffectiveUrl = effective;
    curl_multi_remove_handle(m, e);
    curl_easy_cleanup(e);
    curl_multi_cleanup(m);
    curl_slist_free_all(headers);

    if (t.bStalled && rc == CURLE_ABORTED_BY_CALLBACK) {
        res.error = kWebStalled;
        res.strError = "Nothing came for " + std::to_string(req.stallTime.count()) + " s.";
    } else if (bStopped || rc == CURLE_ABORTED_BY_CALLBACK) {
        res.error = kWebStopped;
        res.strError = "Stopped.";
    } else if (t.writeError != kWebOk) {
        res.error = t.writeError;
        res.nSysError = t.nWriteErrno;
        if (t.writeError == kWebTooLarge)
            res.strError = "The answer is larger than the limit.";
        else if (t.nWriteErrno != 0)
            res.strError =
                std::string("The answer could not be stored: ") + std::strerror(t.nWriteErrno);
        else
            res.strError = "The answer could not be stored.";
    } else if (rc == CURLE_OK) {
        res.error = kWebOk;
        t.Progress();
    } else {
        switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            res.error = kWebTimedOut;
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            res.error = kWebTooManyRedirects;
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
            res.error = res.nRedirects > 0 || status / 100 == 3 ? kWebBadRedirect : kWebFailed;
            break;
        default:
            res.error = kWebFailed;
            break;
        }
        res.strError = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        while (!res.strError.empty() && res.strError.back() == '\n')
            res.strError.pop_back();
    }
    return res;
}
