// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/diskcalls.h"

#include "platform/ownedthread.h"

#include <functional>
#include <mutex>

#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

namespace platform {

namespace {

DiskCalls* g_current = nullptr;
thread_local DiskCalls::Call* t_call = nullptr;

qint64 NowMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// How often calls under way are looked at; nothing is looked at while none is.
constexpr int WatchEveryMs = 50;

} // namespace

// What a disk thread reaches its owner through: the owner may be gone by the time a call that
// hung returns.
struct DiskCalls::Link
{
    std::mutex mutex;
    DiskCalls* owner = nullptr;
};

DiskCalls::DiskCalls(std::chrono::milliseconds patience, QObject* parent)
    : QObject(parent), m_pool(new QThreadPool), m_link(std::make_shared<Link>()), m_patience(patience.count())
{
    // Enough that a few drives held at once leave threads for the others.
    m_pool->setMaxThreadCount(8);
    m_link->owner = this;
    g_current = this;
    m_watch.setInterval(WatchEveryMs);
    connect(&m_watch, &QTimer::timeout, this, &DiskCalls::Watch);
}

DiskCalls::~DiskCalls()
{
    const bool stopped = m_stopAsked ? m_stopped : Stop(std::chrono::milliseconds(500));
    {
        const std::lock_guard lock(m_link->mutex);
        m_link->owner = nullptr;
    }
    if (g_current == this) g_current = nullptr;
    // A pool with a thread held in the kernel would wait for it when deleted.
    if (stopped) delete m_pool;
}

DiskCalls* DiskCalls::Current()
{
    return g_current;
}

QString DiskCalls::DriveOf(const QString& path)
{
    if (path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter()) return path.left(2).toUpper();
    return QStringLiteral("/");
}

QStringList DiskCalls::NotAnswering() const
{
    const std::lock_guard lock(m_mutex);
    QStringList drives = m_held.keys();
    drives.sort();
    return drives;
}

bool DiskCalls::IsAnswering(const QString& drive) const
{
    const std::lock_guard lock(m_mutex);
    return !m_held.contains(drive);
}

int DiskCalls::InFlight() const
{
    const std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& call : m_calls)
        if (call->answered) ++n;
    return n;
}

void DiskCalls::GiveUp()
{
    m_givenUp = true;
}

bool DiskCalls::Stop(std::chrono::milliseconds deadline)
{
    GiveUp();
    m_stopAsked = true;
    m_watch.stop();
    m_pool->clear();
    m_stopped = m_pool->waitForDone(int(deadline.count()));
    return m_stopped;
}

bool DiskCalls::MarkLate(Call& call)
{
    if (call.late || call.done) return false;
    call.late = true;
    return m_held[call.drive]++ == 0;
}

bool DiskCalls::Dispatch(const std::shared_ptr<Call>& call)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_givenUp || m_held.contains(call->drive)) return false;
        call->startedMs = NowMs();
        call->aliveMs = call->startedMs;
        m_calls.insert(call.get(), call);
    }
    std::function<void()> task = [call, link = m_link] {
        MarkHandOver();
        t_call = call.get();
        call->work();
        t_call = nullptr;
        {
            const std::lock_guard lock(call->mutex);
            call->done = true;
        }
        call->returned.notify_all();
        const std::lock_guard lock(link->mutex);
        DiskCalls* owner = link->owner;
        if (!owner) return;
        {
            // A call another thread waited for, answered in time and never shown busy, needs
            // nothing of the owner's thread: an idle program wakes it no more than it must.
            const std::lock_guard state(owner->m_mutex);
            if (!call->answered && !call->late && !call->shown) {
                owner->m_calls.remove(call.get());
                return;
            }
        }
        QMetaObject::invokeMethod(
            owner, [owner, call] { owner->Returned(call); }, Qt::QueuedConnection);
    };
    MarkHandOver();
    // Every thread is held: the drives that hold them do not answer, and this call would wait
    // behind them.
    if (!m_pool->tryStart(std::move(task))) {
        const std::lock_guard lock(m_mutex);
        m_calls.remove(call.get());
        return false;
    }
    // Another thread's wait asks for the watch only once it has lasted a while.
    if (call->answered) WatchCalls();
    return true;
}

void DiskCalls::WatchCalls()
{
    if (QThread::currentThread() == thread()) {
        if (!m_watch.isActive() && !m_stopAsked) m_watch.start();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_watch.isActive() && !m_stopAsked) m_watch.start();
        },
        Qt::QueuedConnection);
}

bool DiskCalls::Start(const std::shared_ptr<Call>& call)
{
    Q_ASSERT(QThread::currentThread() == thread());
    return Dispatch(call);
}

bool DiskCalls::Run(const std::shared_ptr<Call>& call)
{
    // A call made inside a call is already on a disk thread.
    if (t_call) {
        Call* outer = std::exchange(t_call, call.get());
        call->work();
        t_call = outer;
        return true;
    }
    if (!Dispatch(call)) return false;
    std::unique_lock wait(call->mutex);
    bool watched = false;
    for (;;) {
        if (call->returned.wait_for(wait, std::chrono::milliseconds(WatchEveryMs),
                                    [&] { return call->done.load(); }))
            return true;
        if (m_givenUp) return false;
        if (!watched && NowMs() - call->startedMs >= ShowBusyAfter.count()) {
            watched = true;
            WatchCalls();
        }
        if (NowMs() - call->aliveMs.load() > m_patience.load()) {
            bool first = false;
            {
                const std::lock_guard lock(m_mutex);
                first = MarkLate(*call);
                if (call->done) return true;
            }
            if (first) emit DriveNotAnswering(call->drive);
            return false;
        }
    }
}

void DiskCalls::Watch()
{
    const qint64 now = NowMs();
    QStringList newlyHeld;
    bool any = false;
    int slowBefore = m_slowCalls;
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& call : std::as_const(m_calls)) {
            if (call->done) continue;
            any = true;
            // Waits of other threads give up by themselves; those the owner started are only
            // marked.
            if (call->answered && now - call->aliveMs.load() > m_patience.load() && MarkLate(*call))
                newlyHeld << call->drive;
            // A command's call is shown until it answers; another thread's, until it gives up.
            const bool slow =
                (call->answered || !call->late) && now - call->startedMs >= ShowBusyAfter.count();
            if (slow != call->shown) {
                call->shown = slow;
                m_slowCalls += slow ? 1 : -1;
            }
        }
    }
    if (!any) m_watch.stop();
    for (const QString& drive : std::as_const(newlyHeld))
        emit DriveNotAnswering(drive);
    if (slowBefore == 0 && m_slowCalls > 0) emit Waiting(true);
    if (slowBefore > 0 && m_slowCalls == 0) emit Waiting(false);
}

void DiskCalls::Returned(const std::shared_ptr<Call>& call)
{
    MarkHandOver();
    bool answering = false;
    bool idle = false;
    {
        const std::lock_guard lock(m_mutex);
        m_calls.remove(call.get());
        if (call->shown) {
            call->shown = false;
            idle = --m_slowCalls == 0;
        }
        if (call->late) {
            auto held = m_held.find(call->drive);
            if (held != m_held.end() && --held.value() <= 0) {
                m_held.erase(held);
                answering = true;
            }
        }
    }
    // Its answer first, so that what the drive's return sets off sees it applied.
    if (call->answered && call->context && !m_givenUp) call->answered();
    // What the answer holds goes here, on this thread, whether it ran or not.
    call->answered = nullptr;
    if (idle) emit Waiting(false);
    if (answering) emit DriveAnswering(call->drive);
}

void DiskAlive()
{
    if (t_call) t_call->aliveMs = NowMs();
}

} // namespace platform
