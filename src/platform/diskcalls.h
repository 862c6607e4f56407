// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <QObject>
#include <QHash>
#include <QString>
#include <QStringList>

class QEventLoop;
class QThreadPool;

namespace platform {

// Threads of the program's own for file-system calls that may reach a disk that stalls (a
// network share, a USB disk falling asleep). The thread that asks keeps processing its events
// while it waits, so a window never freezes on a disk. A call that shows no sign of life for
// the patience leaves its drive "not answering": later calls on that drive give up at once,
// until the call that hangs returns and DriveAnswering is signalled.
//
// Without a DiskCalls alive (the core's tests, tools) every call runs on its caller's thread.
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

    void SetPatience(std::chrono::milliseconds patience) { m_patience = patience; }
    std::chrono::milliseconds Patience() const { return m_patience; }
    // How long a wait lasts before Waiting(true) is signalled.
    static constexpr std::chrono::milliseconds ShowBusyAfter{250};
    // Drives ("D:") with a call that did not answer in time and has not returned since.
    QStringList NotAnswering() const;
    bool IsAnswering(const QString& drive) const { return !m_held.contains(drive); }
    // Calls no longer wait: everything waiting gives up, and new calls give up at once.
    void GiveUp();
    // GiveUp, then waits up to deadline for the threads. False: a thread is still held by a
    // disk; the caller ends the process without waiting for it (nothing it runs touches
    // anything but its own call's state).
    bool Stop(std::chrono::milliseconds deadline);

    // The drive of a Windows path ("D:"), or "/" for a host path.
    static QString DriveOf(const QString& path);

    // Implementation of OnDisk.
    struct Call
    {
        std::function<void()> work;
        std::atomic<qint64> aliveMs{0};
        std::atomic<bool> done{false};
        QString drive;
    };
    bool Run(const std::shared_ptr<Call>& call);

  signals:
    // The drive's held call returned: what was skipped meanwhile can be read again.
    void DriveAnswering(const QString& drive);
    void DriveNotAnswering(const QString& drive);
    // The thread that waits has been waiting a while (true), or no longer waits (false): the
    // window shows it is busy meanwhile, although it keeps answering.
    void Waiting(bool busy);

  private:
    struct Link;
    void Returned(Call* call);

    QThreadPool* m_pool;
    std::shared_ptr<Link> m_link;
    std::chrono::milliseconds m_patience;
    QHash<QString, int> m_held;        // drive -> calls given up on that have not returned
    QHash<Call*, QEventLoop*> m_waits; // calls waited for, innermost wait last
    QHash<Call*, QString> m_late;      // calls given up on for their drive
    int m_slowWaits = 0; // waits that have lasted long enough to be shown
    bool m_givenUp = false;
    bool m_stopAsked = false;
    bool m_stopped = false;
};

// Inside a call: a sign of life, for walks that make many small calls (a folder's listing).
void DiskAlive();

// Runs work (which must own what it touches: capture by value) for the drive of path on the
// disk threads, and gives its result; nothing when the drive does not answer. Runs it on the
// calling thread where no DiskCalls is alive or the caller is one of its threads.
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

} // namespace platform
