// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/mediaworker.h"

#include "platform/iopriority.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

struct MediaWorker::State
{
    // Standard locks rather than Qt's: the thread checker sees these.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> urgent;
    std::deque<Task> background;
    bool stop = false;
    std::atomic<bool> cancel{false};
    QPointer<QObject> context; // cleared under the mutex by Stop
    int deadlineMs = 10000;

    void Run()
    {
        platform::SetIdleIoPriority();
        const Reply reply = [this](std::function<void()> fn) {
            std::lock_guard lock(mutex);
            if (!stop && context) {
                platform::MarkHandOver();
                QMetaObject::invokeMethod(
                    context.data(),
                    [fn = std::move(fn)] {
                        platform::MarkHandOver();
                        fn();
                    },
                    Qt::QueuedConnection);
            }
        };
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stop || !urgent.empty() || !background.empty(); });
                if (stop) return;
                std::deque<Task>& from = urgent.empty() ? background : urgent;
                task = std::move(from.front());
                from.pop_front();
            }
            task(media::Limits{deadlineMs, &cancel}, reply);
        }
    }
};

MediaWorker::MediaWorker(QObject* context, int deadlineMs) : m_state(std::make_shared<State>())
{
    m_state->context = context;
    m_state->deadlineMs = deadlineMs;
}

MediaWorker::~MediaWorker()
{
    Stop();
}

void MediaWorker::Post(Task task, bool urgent)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stop) return;
        (urgent ? m_state->urgent : m_state->background).push_back(std::move(task));
        m_state->wake.notify_one();
    }
    // Started with the first task, so that a window's start never pays for it.
    if (!m_thread.Owns()) {
        // The thread holds the state too, so a thread given up at Stop still finds it.
        m_thread.Start(
            "MediaWorker", [state = m_state] { state->Run(); }, platform::OwnedThread::Priority::Idle);
    }
}

void MediaWorker::DropBackground()
{
    std::lock_guard lock(m_state->mutex);
    m_state->background.clear();
}

void MediaWorker::Stop(int waitMs)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stop = true;
        m_state->context = nullptr;
        m_state->urgent.clear();
        m_state->background.clear();
        m_state->cancel = true;
        m_state->wake.notify_all();
    }
    // A read held in the kernel is left to the process's end, which waits for it only so long.
    if (!m_thread.Join(std::chrono::milliseconds(waitMs))) m_thread.GiveUp();
}
