// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/diskcalls.h"

#include "platform/ownedthread.h"

#include <functional>
#include <mutex>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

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

} // namespace

// What a disk thread reaches its owner through: the owner may be gone by the time a call that
// hung returns.
struct DiskCalls::Link
{
    std::mutex mutex;
    DiskCalls* owner = nullptr;
};

DiskCalls::DiskCalls(std::chrono::milliseconds patience, QObject* parent)
    : QObject(parent), m_pool(new QThreadPool), m_link(std::make_shared<Link>()), m_patience(patience)
{
    // Enough that a few drives held at once leave threads for the others.
    m_pool->setMaxThreadCount(8);
    m_link->owner = this;
    g_current = this;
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
    QStringList drives = m_held.keys();
    drives.sort();
    return drives;
}

void DiskCalls::GiveUp()
{
    m_givenUp = true;
    for (QEventLoop* loop : std::as_const(m_waits))
        loop->quit();
}

bool DiskCalls::Stop(std::chrono::milliseconds deadline)
{
    GiveUp();
    m_stopAsked = true;
    m_pool->clear();
    m_stopped = m_pool->waitForDone(int(deadline.count()));
    return m_stopped;
}

bool DiskCalls::Run(const std::shared_ptr<Call>& call)
{
    // Only the thread that owns this waits with its events running; any other thread, a disk
    // thread included, makes its calls itself.
    if (QThread::currentThread() != thread() || t_call) {
        Call* outer = std::exchange(t_call, call.get());
        call->work();
        t_call = outer;
        return true;
    }
    if (m_givenUp || m_held.contains(call->drive)) return false;
    call->aliveMs = NowMs();
    std::function<void()> task = [call, link = m_link] {
        MarkHandOver();
        t_call = call.get();
        call->work();
        t_call = nullptr;
        call->done = true;
        const std::lock_guard lock(link->mutex);
        if (DiskCalls* owner = link->owner)
            QMetaObject::invokeMethod(
                owner, [owner, call] { owner->Returned(call.get()); }, Qt::QueuedConnection);
    };
    MarkHandOver();
    const bool started = m_pool->tryStart(std::move(task));
    // Every thread is held: the drives that hold them do not answer, and this call would wait
    // behind them.
    if (!started) return false;

    QEventLoop loop;
    m_waits.insert(call.get(), &loop);
    QTimer watch;
    watch.setInterval(50);
    bool late = false;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (call->done) {
            loop.quit();
        } else if (NowMs() - call->aliveMs.load() > qint64(m_patience.count())) {
            late = true;
            loop.quit();
        }
    });
    watch.start();
    bool shown = false;
    QTimer busy;
    busy.setSingleShot(true);
    QObject::connect(&busy, &QTimer::timeout, &loop, [&] {
        shown = true;
        if (m_slowWaits++ == 0) emit Waiting(true);
    });
    busy.start(ShowBusyAfter);
    // A wait begun after the program's end was asked for returns at once.
    if (!call->done && !m_givenUp) loop.exec();
    m_waits.remove(call.get());
    if (shown && --m_slowWaits == 0) emit Waiting(false);
    if (call->done) return true;
    if (late) {
        if (!m_held.contains(call->drive)) emit DriveNotAnswering(call->drive);
        ++m_held[call->drive];
        m_late.insert(call.get(), call->drive);
    }
    return false;
}

void DiskCalls::Returned(Call* call)
{
    if (QEventLoop* loop = m_waits.value(call)) {
        loop->quit();
        return;
    }
    const auto late = m_late.find(call);
    if (late == m_late.end()) return;
    const QString drive = late.value();
    m_late.erase(late);
    auto held = m_held.find(drive);
    if (held == m_held.end() || --held.value() > 0) return;
    m_held.erase(held);
    emit DriveAnswering(drive);
}

void DiskAlive()
{
    if (t_call) t_call->aliveMs = NowMs();
}

} // namespace platform
