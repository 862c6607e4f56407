// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/setupworker.h"

SetupWorker::SetupWorker(QObject* parent) : QObject(parent)
{
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, &SetupWorker::Poll);
}

SetupWorker::~SetupWorker()
{
    for (Job& job : m_jobs)
        job.thread.GiveUp();
}

void SetupWorker::Start(std::function<void()> body, std::function<void()> deliver, std::function<void()> late,
                        std::shared_ptr<std::atomic<bool>> ready, std::chrono::milliseconds deadline)
{
    Job& job = m_jobs.emplace_back();
    job.ready = std::move(ready);
    job.deliver = std::move(deliver);
    job.late = std::move(late);
    job.deadline = QDeadlineTimer(deadline);
    if (!job.thread.Start("setup-check", std::move(body))) {
        // No thread to be had: the check counts as one that does not answer.
        if (job.late) job.late();
        m_jobs.pop_back();
        return;
    }
    if (!m_poll.isActive()) m_poll.start();
}

void SetupWorker::Poll()
{
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        if (it->ready->load(std::memory_order_acquire)) {
            it->thread.Join(std::chrono::milliseconds(100));
            // A result may start new checks: the job leaves the list first.
            std::function<void()> deliver = std::move(it->deliver);
            it = m_jobs.erase(it);
            deliver();
            continue;
        }
        if (it->late && it->deadline.hasExpired()) std::exchange(it->late, nullptr)();
        ++it;
    }
    if (m_jobs.empty()) m_poll.stop();
}
