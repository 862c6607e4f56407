// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class QThreadPool;

namespace platform {

// Threads of the program's own for file-system calls that may reach a disk that stalls (a
// network share, a USB disk falling asleep). The thread that owns this never waits for a call:
// it starts one (Start, OnDiskThen) and gets its answer as an event when the call returns. Any
// other thread (a refresh's job) may wait for a call (OnDisk), at most for the patience.
//
// A call that shows no sign of life for the patience leaves its drive "not answering": later
// calls on that drive give up at once, until the call that hangs returns and DriveAnswering is
// signalled. A call started by the owner is still in flight after its patience: its answer is
// delivered whenever it comes.
//
// Without a DiskCalls alive (the core's tests, tools) every call runs on its caller's thread and
// answers at once.
class DiskCalls final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DiskCalls)

  public:
    explicit DiskCalls(std::chrono::milliseconds patience = std::chrono::seconds(4),
                       QObject* parent = nullptr);
    // Stops as Stop does, with a short deadline.
    ~DiskCalls() override;

    static DiskCalls* Current();

    void SetPatience(std::chrono::milliseconds patience) { m_patience = patience.count(); }
    std::chrono::milliseconds Patience() const { return std::chrono::milliseconds(m_patience.load()); }
    // How long a call lasts before Waiting(true) is signalled.
    static constexpr std::chrono::milliseconds ShowBusyAfter{250};
    // Drives ("D:") with a call that did not answer in time and has not returned since.
    QStringList NotAnswering() const;
    bool IsAnswering(const QString& drive) const;
    // Calls started by the owner and not yet answered.
    int InFlight() const;
    // Calls no longer wait: every waiting thread gives up, new calls give up at once, and answers
    // still to come are dropped.
    void GiveUp();
    // GiveUp, then waits up to deadline for the threads. False: a thread is still held by a
    // disk; the caller ends the process without waiting for it (nothing it runs touches
    // anything but its own call's state).
    bool Stop(std::chrono::milliseconds deadline);

    // The drive of a Windows path ("D:"), or "/" for a host path.
    static QString DriveOf(const QString& path);

    // Implementation of OnDisk and OnDiskThen.
    struct Call
    {
        std::function<void()> work;
        std::atomic<qint64> aliveMs{0};
        qint64 startedMs = 0;
        std::atomic<bool> done{false};
        QString drive;
        // Started by the owner: run on the owner's thread once work has returned, while the
        // context lives.
        std::function<void()> answered;
        QPointer<QObject> context;
        // Under the owner's lock.
        bool late = false;
        bool shown = false;
        std::mutex mutex;
        std::condition_variable returned;
    };
    // Waits for the call on a disk thread (the caller's own thread where that is one of them);
    // false when it did not answer in time or could not be made.
    bool Run(const std::shared_ptr<Call>& call);
    // From the owner's thread: false when the call cannot be made now (its drive does not
    // answer, every thread is held, or the program is ending); answered then never runs.
    bool Start(const std::shared_ptr<Call>& call);

  signals:
    // The drive's held call returned: what was skipped meanwhile can be read again.
    void DriveAnswering(const QString& drive);
    void DriveNotAnswering(const QString& drive);
    // A call has been under way a while (true), or none is any longer (false): the window shows
    // it is busy meanwhile, although it keeps answering.
    void Waiting(bool busy);

  private:
    struct Link;
    bool Dispatch(const std::shared_ptr<Call>& call);
    void Returned(const std::shared_ptr<Call>& call);
    void Watch();
    // Has the owner's thread look at the calls under way until none is left.
    void WatchCalls();
    // Under m_mutex: the call is given up on for its drive; true when the drive was answering.
    bool MarkLate(Call& call);

    QThreadPool* m_pool;
    std::shared_ptr<Link> m_link;
    std::atomic<qint64> m_patience;
    mutable std::mutex m_mutex;
    QHash<QString, int> m_held;                  // drive -> calls given up on that have not returned
    QHash<Call*, std::shared_ptr<Call>> m_calls; // every call under way
    QTimer m_watch;
    int m_slowCalls = 0; // calls under way long enough to be shown (the owner's thread only)
    std::atomic<bool> m_givenUp{false};
    bool m_stopAsked = false;
    bool m_stopped = false;
};

// Inside a call: a sign of life, for walks that make many small calls (a folder's listing).
void DiskAlive();

// Runs work (which must own what it touches: capture by value) for the drive of path on the
// disk threads and waits for its result, at most for the patience: nothing when the drive does
// not answer. For threads other than the window's. Runs it on the calling thread where no
// DiskCalls is alive or the caller is one of its threads.
template <class F> auto OnDisk(const QString& path, F&& work) -> std::optional<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    DiskCalls* calls = DiskCalls::Current();
    if (!calls) return std::optional<R>(std::in_place, work());
    auto result = std::make_shared<std::optional<R>>();
    auto call = std::make_shared<DiskCalls::Call>();
    call->drive = DiskCalls::DriveOf(path);
    call->work = [result, w = std::forward<F>(work)]() mutable { result->emplace(w()); };
    if (!calls->Run(call)) return std::nullopt;
    return std::move(*result);
}

// Starts work for the drive of path on the disk threads and returns at once. answer gets the
// result on the caller's thread when the call returns, however long it takes, unless context
// is gone by then; it gets nothing, at once, when the call cannot be made (the drive does not
// answer). Where no DiskCalls is alive, work and answer run here and now.
template <class F, class A> void OnDiskThen(const QString& path, QObject* context, F&& work, A&& answer)
{
    using R = std::invoke_result_t<F>;
    DiskCalls* calls = DiskCalls::Current();
    if (!calls) {
        std::optional<R> result(std::in_place, work());
        answer(std::move(result));
        return;
    }
    auto result = std::make_shared<std::optional<R>>();
    auto call = std::make_shared<DiskCalls::Call>();
    call->drive = DiskCalls::DriveOf(path);
    call->work = [result, w = std::forward<F>(work)]() mutable { result->emplace(w()); };
    call->context = context;
    auto then = std::make_shared<std::decay_t<A>>(std::forward<A>(answer));
    call->answered = [result, then] { (*then)(std::move(*result)); };
    if (!calls->Start(call)) (*then)(std::optional<R>());
}

} // namespace platform
