#include "platform/page_link.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

struct CPageLink::Call {
    std::function<void()> fn;
    bool running = false;
    bool done = false;
};

CPageLink::CPageLink(QObject* context, Handler handler)
    : m_context(context), m_ownerThread(context->thread()), m_handler(std::move(handler)) {}

CPageLink::~CPageLink() = default;

std::shared_ptr<CPageLink> CPageLink::Create(QObject* context, Handler handler) {
    return std::shared_ptr<CPageLink>(new CPageLink(context, std::move(handler)));
}

bool CPageLink::OnOwnerThread() const {
    return QThread::currentThread() == m_ownerThread;
}

bool CPageLink::IsAlive() const {
    std::lock_guard lock(m_mutex);
    return m_bAlive;
}

void CPageLink::Close() {
    std::lock_guard lock(m_mutex);
    m_bAlive = false;
    m_cv.notify_all();
}

void CPageLink::RunQueued(const std::shared_ptr<Call>& call) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_bAlive)
            return;
        // Set under the same lock as the alive check: after Close a call has either begun, and its
        // sender waits for the end, or it never runs.
        call->running = true;
    }
    // Runs unlocked, because the handler may call Close, IsAlive or Post, which take the same
    // non-recursive mutex.
    call->fn();
    {
        std::lock_guard lock(m_mutex);
        call->done = true;
    }
    // Outside the lock, so the woken sender does not wait for it.
    m_cv.notify_all();
}

bool CPageLink::RunBlocking(std::function<void()> fn) {
    // Queueing and waiting here would block the very thread that has to run the call.
    if (OnOwnerThread()) {
        if (!IsAlive())
            return false;
        fn();
        return true;
    }
    auto call = std::make_shared<Call>();
    call->fn = std::move(fn);
    {
        // Held while queueing, so Close cannot come between the alive check and the use of
        // m_context.
        std::lock_guard lock(m_mutex);
        if (!m_bAlive)
            return false;
        // The queued functor holds the link alive; it checks the flag before running anything.
        auto self = shared_from_this();
        QMetaObject::invokeMethod(
            m_context, [self, call] { self->RunQueued(call); }, Qt::QueuedConnection);
    }
    std::unique_lock lock(m_mutex);
    // A handler already running may close the link itself; its caller's frame must outlive it.
    m_cv.wait(lock, [&] { return call->done || (!m_bAlive && !call->running); });
    return call->done;
}

std::optional<intptr_t> CPageLink::Send(CPageMessage msg) {
    intptr_t result = 0;
    // The lambda refers to result and msg in this frame; RunBlocking returns only when it has
    // finished or can no longer start.
    if (!RunBlocking([&] { result = m_handler(msg); }))
        return std::nullopt;
    return result;
}

bool CPageLink::Invoke(const std::function<void()>& fn) {
    return RunBlocking(fn);
}

bool CPageLink::Post(CPageMessage msg) {
    std::lock_guard lock(m_mutex);
    if (!m_bAlive)
        return false;
    auto self = shared_from_this();
    QMetaObject::invokeMethod(
        m_context,
        [self, msg = std::move(msg)] {
            if (self->IsAlive())
                self->m_handler(msg);
        },
        Qt::QueuedConnection);
    return true;
}

bool CPageLink::Queue(std::function<void()> fn) {
    std::lock_guard lock(m_mutex);
    if (!m_bAlive)
        return false;
    auto self = shared_from_this();
    QMetaObject::invokeMethod(
        m_context,
        [self, fn = std::move(fn)] {
            if (self->IsAlive())
                fn();
        },
        Qt::QueuedConnection);
    return true;
}
