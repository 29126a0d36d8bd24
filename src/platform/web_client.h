#pragma once
// WebGet: one blocking HTTP GET for today's web services, on libcurl.
//
// A worker thread fills a CWebRequest and calls WebGet(); it returns when the answer is in,
// the transfer failed, the byte limit, the time-out or the stall limit was reached, or *pStop
// turned true (set from any thread; looked at every few milliseconds). Unlike CHttpSession it
// follows redirects itself, verifies TLS peers, asks for compressed bodies and decodes them,
// and reports one outcome. The body goes into the response (memory sink) or, when onData or nFd
// is set, is handed over as it arrives (stream sink); nByteLimit caps the decoded bytes of
// either sink. onData and onProgress run on the calling thread. No Qt here.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct CWebRequest {
    std::string strUrl;
    std::string strUserAgent;
    // Extra request header lines, "Name: value" without CR LF (If-Modified-Since, ...).
    std::vector<std::string> headers;
    // Redirects followed; each must go to https, or to http when strUrl itself is http.
    long nMaxRedirects = 5;
    // Decoded body bytes allowed; more ends the transfer with kWebTooLarge. 0: no limit.
    uint64_t nByteLimit = 512 * 1024;
    // The whole transfer, connecting included.
    std::chrono::milliseconds timeout{10000};
    // A transfer that moves no byte for this long ends with kWebStalled (looked at about once a
    // second; 0: no such limit, only the time-out).
    std::chrono::seconds stallTime{0};
    const std::atomic<bool>* pStop = nullptr;
    // Stream sink: the body's bytes as they arrive; false stops the transfer (kWebWriteFailed).
    std::function<bool(const char* pData, size_t nSize)> onData;
    // Stream sink to a file descriptor (used when onData is empty); the caller owns it.
    int nFd = -1;
    // Bytes of the body so far and its announced size (-1 when unknown or compressed).
    std::function<void(uint64_t nSoFar, int64_t nTotal)> onProgress;
    // Certificates to trust in place of the system's (a file of PEM certificates).
    std::string strCaFile;
};

enum EWebError {
    kWebOk = 0,
    kWebStopped,  // *pStop turned true
    kWebTimedOut, // the time-out passed
    kWebStalled,  // no byte moved for stallTime
    kWebTooLarge, // the body passed nByteLimit
    kWebTooManyRedirects,
    kWebBadRedirect, // a redirect to a scheme that is not allowed
    kWebWriteFailed, // the stream sink refused bytes or the file could not be written
    kWebFailed,      // anything else the client reports (resolve, connect, TLS, ...)
};

struct CWebResponse {
    EWebError error = kWebFailed;
    // The client's own text of the failure; empty on success. It may quote what the server
    // sent (a protocol name, a status line): quote it before it reaches the user.
    std::string strError;
    int nSysError = 0;   // errno of a failed write to nFd (kWebWriteFailed), else 0
    int nStatus = 0;     // of the last answer received (0 when none)
    std::string strBody; // memory sink only; what arrived up to the failure point
    uint64_t nBodyBytes = 0;
    std::string strEffectiveUrl;
    long nRedirects = 0;
    // The header lines of the last answer (after redirects), in order.
    std::vector<std::pair<std::string, std::string>> headers;

    bool Ok() const { return error == kWebOk; }
    // The first header of that name (ignoring case), trimmed; empty when absent.
    std::string Header(const std::string& strName) const;
    std::string ContentType() const { return Header("Content-Type"); }
    std::string RetryAfter() const { return Header("Retry-After"); }
    std::string LastModified() const { return Header("Last-Modified"); }
    int64_t ContentLength() const; // -1 when absent or not a number
};

CWebResponse WebGet(const CWebRequest& request);

// "Lexoria/1.0 (+https://www.fennimore.example/lexoria/)": the program's name, version and page.
std::string WebUserAgent();

// Seconds a Retry-After value asks to wait: a number of seconds or an HTTP date (taken
// against now). -1 when the value is neither.
long ParseRetryAfter(const std::string& strValue,
                     std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
