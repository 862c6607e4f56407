// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ownedthread.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <optional>

// The set-up window's disk work: each check on a thread of its own, so that one share that
// hangs holds up neither the window nor the checks of other folders. Results reach the window's
// thread through its event loop; a check past its deadline is reported late and its result, if
// it ever comes, still delivered.
class SetupWorker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SetupWorker)

  public:
    explicit SetupWorker(QObject* parent = nullptr);
    // Threads still held by a disk are left to the process's end.
    ~SetupWorker() override;

    // work must own what it touches (capture by value); done and late run on this thread.
    template <class R>
    void Run(std::function<R()> work, std::function<void(R)> done, std::function<void()> late,
             std::chrono::milliseconds deadline)
    {
        auto result = std::make_shared<std::optional<R>>();
        auto ready = std::make_shared<std::atomic<bool>>(false);
        Start(
            [work = std::move(work), result, ready] {
                result->emplace(work());
                ready->store(true, std::memory_order_release);
            },
            [result, done = std::move(done)] { done(std::move(**result)); }, std::move(late), ready,
            deadline);
    }

    // Checks that have not delivered their result yet.
    int Pending() const { return int(m_jobs.size()); }

  private:
    struct Job
    {
        platform::OwnedThread thread;
        std::shared_ptr<std::atomic<bool>> ready;
        std::function<void()> deliver;
        std::function<void()> late;
        QDeadlineTimer deadline;
    };
    void Start(std::function<void()> body, std::function<void()> deliver, std::function<void()> late,
               std::shared_ptr<std::atomic<bool>> ready, std::chrono::milliseconds deadline);
    void Poll();

    std::list<Job> m_jobs;
    QTimer m_poll;
};
