#pragma once
// CHttpSession / CHttpRequest: blocking HTTP over libcurl, used by one worker thread.
//
// The worker makes a session, opens a request for an address, adds header lines, Send()s it
// (returns once the status line and headers are in), reads the status and raw headers, then
// Read()s the body piece by piece and closes. Connection phases arrive on the same thread
// through the session's OnStatusCallback, in the order of the phase codes below. Redirects
// are never followed by the client. The user's proxy settings come from the environment
// (http_proxy, https_proxy, no_proxy). Another thread may only set the stop flag.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Connection phases reported to OnStatusCallback.
enum : int {
    kHttpResolving = 10,
    kHttpResolved = 11,
    kHttpConnecting = 20,
    kHttpConnected = 21,
    kHttpSending = 30,
    kHttpSent = 31,
    kHttpReceiving = 40,
    kHttpReceived = 41,
    kHttpClosing = 50,
    kHttpClosed = 51,
};

struct CHttpTimeouts {
    std::chrono::milliseconds connect{60000};
    std::chrono::milliseconds receive{30000}; // longest wait for any byte of the answer
    // Longest time from sending a request to the end of its answer, so a body trickled
    // slowly for ever still ends.
    std::chrono::milliseconds total{120000};
};
// The time-outs new sessions start with (the program's configuration; tests shorten them).
void SetDefaultHttpTimeouts(const CHttpTimeouts& timeouts);
CHttpTimeouts DefaultHttpTimeouts();
// The certificates new sessions verify https servers against: a PEM file, or empty (the
// start value) for the system's own. Tests name the certificate of their fixture server.
void SetDefaultHttpCaFile(const std::string& strPath);
std::string DefaultHttpCaFile();

// An absolute address split into its parts; false when it cannot be split.
struct CHttpUrlParts {
    std::string strScheme; // lower case
    std::string strHost;
    int nPort = 0;
    std::string strObject; // path and query
};
bool SplitHttpUrl(const std::string& strUrl, CHttpUrlParts& parts);

// Space, control bytes, bytes above 0x7E and "#" as %XX; everything else unchanged.
std::string EncodeRequestUrl(const std::string& strUrl);

class CHttpRequest;

class CHttpSession {
public:
    explicit CHttpSession(std::string strAgent, uintptr_t nContext = 1);
    virtual ~CHttpSession();
    CHttpSession(const CHttpSession&) = delete;
    CHttpSession& operator=(const CHttpSession&) = delete;

    // Worker thread, during Send/Read/Close of this session's requests.
    virtual void OnStatusCallback(uintptr_t nContext, int nCode, const std::string& strInfo);
    void EnableStatusCallback(bool bEnable = true) { m_bCallback = bEnable; }

    void SetTimeouts(const CHttpTimeouts& timeouts) { m_timeouts = timeouts; }
    const CHttpTimeouts& Timeouts() const { return m_timeouts; }
    // The transfer in progress fails at once when *pStop turns true (set from any thread).
    void SetStopFlag(const std::atomic<bool>* pStop) { m_pStop = pStop; }
    const std::atomic<bool>* StopFlag() const { return m_pStop; }
    const std::string& Agent() const { return m_strAgent; }
    const std::string& CaFile() const { return m_strCaFile; }

    enum : unsigned {
        kReload = 0x1,         // always from the server (nothing is cached anyway)
        kKeepConnection = 0x2, // accepted; every request uses a connection of its own
        kNoAutoRedirect = 0x4, // accepted; redirects are never followed by the client
        kSecure = 0x8,         // the caller expects TLS; the address's scheme decides it
    };
    // The address is percent-encoded for the request line (EncodeRequestUrl) here.
    std::unique_ptr<CHttpRequest> OpenRequest(const std::string& strUrl, unsigned nFlags = 0);

    void ReportStatus(int nCode, const std::string& strInfo = std::string());

private:
    std::string m_strAgent;
    uintptr_t m_nContext;
    bool m_bCallback = false;
    CHttpTimeouts m_timeouts;
    std::string m_strCaFile;
    const std::atomic<bool>* m_pStop = nullptr;
};

class CHttpRequest {
public:
    ~CHttpRequest();
    CHttpRequest(const CHttpRequest&) = delete;
    CHttpRequest& operator=(const CHttpRequest&) = delete;

    // "Name: value" lines ending in CR LF; each is added only where the request has no
    // header of that name yet.
    void AddRequestHeaders(const std::string& strLines);
    // Basic credentials for the following Send()s; the client keeps its own copy.
    void SetCredentials(const std::string& strUser, const std::string& strPassword);

    // Sends the request (again, after an earlier Send): blocks until the status and the
    // headers are in. False on failure, with ErrorText() set.
    bool Send();
    int StatusCode() const { return m_nStatus; }
    // The status line and header lines of the answer, each ending in CR LF.
    const std::string& RawHeaders() const { return m_strRawHeaders; }
    // The value of the first header of that name (ignoring case), without CR LF.
    std::string Header(const std::string& strName) const;

    // Fills up to nMax bytes (fewer only at the end of the body). 0 at the end, -1 on failure.
    long Read(char* pBuffer, size_t nMax);
    // The body straight into the caller's string, without a copy of its own: makes sure at
    // least nMax bytes from nFrom on are in body (fewer only at the end) and returns how many
    // there are, at most nMax. The client appends what arrives to body, so body may hold
    // more than that. 0 at the end, -1 on failure. Use either this or Read for one answer.
    long Fill(std::string& body, size_t nFrom, size_t nMax);
    // Ends the transfer and closes its connection; the closing phases are reported here.
    void Close();

    // The client's error text of the last failure (at most 1023 characters).
    const std::string& ErrorText() const { return m_strError; }
    const std::string& Url() const { return m_strUrl; }

private:
    friend class CHttpSession;
    struct Impl;
    CHttpRequest(CHttpSession& session, std::string strUrl, unsigned nFlags);

    CHttpSession& m_session;
    std::string m_strUrl;
    unsigned m_nFlags;
    int m_nStatus = 0;
    std::string m_strRawHeaders;
    std::string m_strError;
    std::unique_ptr<Impl> m_pImpl;
};
