#pragma once
// CPageLink: how a worker thread reaches one page window.
//
// The page (UI thread) creates the link when its window is created and closes it when the
// window goes. A worker holds a std::shared_ptr<CPageLink> and calls Send() (blocks until the
// page's handler has run on the UI thread and returns its result) or Post() (queues, returns
// at once). Invoke() runs any function on the UI thread the same blocking way; Queue() runs one
// later, in order, and never blocks: the tabs of today reach their pages with it alone. Once the
// link is closed every call returns at once and runs nothing, and a worker blocked inside Send() is
// released, so closing a window never waits on a worker and no worker touches a gone page.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QObject;
class QThread;

inline constexpr unsigned WM_USER = 0x0400;

// A window message: the number, wParam, an integer lParam, and the text lParam points at
// (empty when lParam is a number).
struct CPageMessage {
    unsigned message = 0;
    intptr_t wParam = 0;
    intptr_t lParam = 0;
    std::string text;
};

class CPageLink : public std::enable_shared_from_this<CPageLink> {
public:
    using Handler = std::function<intptr_t(const CPageMessage&)>;

    // context: an object living on the UI thread that calls run in; handler: the page's
    // window procedure.
    static std::shared_ptr<CPageLink> Create(QObject* context, Handler handler);
    ~CPageLink();

    // Any thread. nullopt when the link is (or becomes) closed before the handler ran.
    std::optional<intptr_t> Send(CPageMessage msg);
    bool Post(CPageMessage msg);
    bool Invoke(const std::function<void()>& fn);
    // Any thread: fn runs on the UI thread after the calls queued before it, unless the link
    // is closed by then. False when it is closed already. Never waits for the window.
    bool Queue(std::function<void()> fn);

    // UI thread: no call runs after this; blocked senders return.
    void Close();
    bool IsAlive() const;

private:
    CPageLink(QObject* context, Handler handler);
    struct Call;
    bool RunBlocking(std::function<void()> fn);
    void RunQueued(const std::shared_ptr<Call>& call);
    bool OnOwnerThread() const;

    QObject* m_context;
    // Kept apart from m_context: a worker may ask after the page (and its context) is gone.
    QThread* m_ownerThread;
    Handler m_handler;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bAlive = true;
};
