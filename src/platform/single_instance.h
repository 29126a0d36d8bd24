#pragma once
// CSingleInstance: one running copy of the program per data folder.
//
// Start-up calls Claim(DataFolder()) on the UI thread before it builds the window. The first copy
// takes the lock file in the data folder and listens on a local socket named after that folder;
// a later copy finds the lock held, asks the first one over the socket to show itself and is
// told to end. A lock left by a copy that was killed is taken over. onShowRequest runs on the UI
// thread of the first copy, from its event loop.
//
// The first copy writes where its socket is into the lock file, so a copy started with another
// $XDG_RUNTIME_DIR still finds it. Only a copy run by the same user is asked, or answered.
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// The time a later copy waits by for the first one's answer. The real clock is the steady clock
// and poll(); a test's clock moves only when waited on, so the answer limit is kept without
// real waiting.
class CAnswerClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~CAnswerClock() = default;
    virtual TimePoint Now() const;
    // Waits up to upTo for fd to be readable (fd < 0: just the time); true when it is.
    virtual bool WaitReadable(int fd, std::chrono::milliseconds upTo) const;
};

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class EClaim {
        First,       // this copy runs; the lock and the socket are held until destruction
        AskedOther,  // another copy runs and was asked to show itself: end with status 0
        OtherSilent, // another copy holds the lock but did not answer
        BadLock,     // something unusable is at the lock file's name (a link, a FIFO, a folder,
                     // another user's file): ProblemText() says what; do not run
        NoLock,      // the data folder is read-only or missing: nothing there can be changed,
                     // so run unguarded
    };

    CSingleInstance();
    ~CSingleInstance() override;

    EClaim Claim(const std::string& dataFolder);
    std::function<void()> onShowRequest;
    // The clock Claim waits by; it must outlive the claims.
    void SetAnswerClock(const CAnswerClock& clock) { m_pClock = &clock; }
    // After BadLock: one line naming the lock file and why it cannot be used.
    const std::string& ProblemText() const { return m_strProblem; }

    static constexpr const char* kLockFileName = "lexoria.lock";
    // The local socket's name for a data folder: a path in $XDG_RUNTIME_DIR when it is set,
    // otherwise a name in the temporary folder.
    static std::string ServerName(const std::string& dataFolder);

private:
    bool AskToShow(const std::string& name, const std::string& lockPath) const;
    bool Listen(const std::string& name);
    EClaim Refuse(const std::string& dataFolder, const std::string& path, const std::string& cause);

    struct SServer;
    int m_lockFd = -1;
    std::string m_lockPath;
    std::string m_strProblem;
    std::unique_ptr<SServer> m_server;
    const CAnswerClock* m_pClock;
};
