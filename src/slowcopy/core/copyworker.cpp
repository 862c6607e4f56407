// SPDX-License-Identifier: GPL-3.0-or-later
#include "slowcopy/core/copyworker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

// Shared through shared_ptr by the CopyWorker, the thread's loop, each queued job and each queued
// Deliver, so it outlives the CopyWorker while any of these remain.
struct CopyWorker::State
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;    // to the worker
    std::deque<std::pair<Reply, Result>> done; // back to the window's thread
    // Post raises this and Deliver lowers it. Settle treats all work as ended when it equals
    // done.size().
    int unanswered = 0;                        // steps given, replies not delivered
    bool quit = false;
    bool working = false;  // the worker is in a step
    bool detached = false; // the owner is gone: replies are dropped (the owner's thread only)
    // Atomic so a Finish running on the worker can see an Abort without taking the mutex.
    std::atomic<bool> stop{false};

    // The worker's own: touched on its thread only.
    PacedFileCopy file;
    // Grows to the largest chunk asked for and is never shrunk.
    std::vector<char> buffer;
};

CopyWorker::CopyWorker() : m_state(std::make_shared<State>())
{
    m_thread.Start("CopyWorker", [state = m_state] {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(state->mutex);
                // Jobs queued before quit still run: the loop leaves only when the queue is empty.
                state->changed.wait(lock, [&] { return state->quit || !state->jobs.empty(); });
                if (state->jobs.empty()) break;
                job = std::move(state->jobs.front());
                state->jobs.pop_front();
                state->working = true;
            }
            // Runs outside the lock so Post, Abort and Settle are not held up by a step that
            // stalls.
            job();
            const std::lock_guard lock(state->mutex);
            state->working = false;
            state->changed.notify_all();
        }
        // Closes the file and removes any temporary copy once the worker ends.
        state->file.Abort();
    });
}

CopyWorker::~CopyWorker()
{
    {
        const std::lock_guard lock(m_state->mutex);
        // With detached set, any Deliver already queued on the event loop returns at once, so no
        // reply reaches the departed owner.
        m_state->detached = true;
        m_state->done.clear();
        m_state->quit = true;
        m_state->changed.notify_all();
    }
    // Ends on its own once the step in progress returns; the process's end waits for it a while.
    m_thread.GiveUp();
}

void CopyWorker::Post(std::function<Result(State&)> work, Reply reply)
{
    const std::shared_ptr<State> state = m_state;
    const std::lock_guard lock(state->mutex);
    ++state->unanswered;
    // The job times the work, queues its result in done, and only then asks the event loop to
    // deliver it.
    state->jobs.push_back([state, work = std::move(work), reply = std::move(reply)] {
        QElapsedTimer clock;
        clock.start();
        Result result = work(*state);
        // The measured time overwrites any ms the work itself set.
        result.ms = double(clock.nsecsElapsed()) / 1e6;
        {
            const std::lock_guard lock(state->mutex);
            state->done.emplace_back(reply, std::move(result));
            state->changed.notify_all();
        }
        // With no application object nothing is queued, so results are handed over only by Settle.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [state] { Deliver(state); }, Qt::QueuedConnection);
    });
    state->changed.notify_all();
}

void CopyWorker::Deliver(const std::shared_ptr<State>& state)
{
    // Drains every waiting result in order, so a Deliver queued for one result may find an earlier
    // call has already taken it. Each reply runs outside the lock and may post further steps.
    for (;;) {
        std::pair<Reply, Result> next;
        {
            const std::lock_guard lock(state->mutex);
            if (state->detached || state->done.empty()) return;
            next = std::move(state->done.front());
            state->done.pop_front();
            --state->unanswered;
        }
        if (next.first) next.first(next.second);
    }
}

void CopyWorker::Open(const QString& sourcePath, const QString& destFolder, const QString& name, bool move,
                      Reply reply)
{
    Post(
        [sourcePath, destFolder, name, move](State& s) {
            // Cleared so an abort of the previous file does not cancel this one.
            s.stop = false;
            Result r;
            r.ok = s.file.Open(sourcePath, destFolder, name, move);
            r.error = s.file.ErrorText();
            r.totalBytes = s.file.TotalBytes();
            r.tempHost = s.file.TempHostPath();
            return r;
        },
        std::move(reply));
}

void CopyWorker::Chunk(qint64 n, Reply reply)
{
    Post(
        [n](State& s) {
            if (s.buffer.size() < size_t(n)) s.buffer.resize(size_t(n));
            Result r;
            r.ok = s.file.CopyChunk(s.buffer.data(), n);
            r.error = s.file.ErrorText();
            return r;
        },
        std::move(reply));
}

void CopyWorker::Finish(bool deleteSource, Reply reply)
{
    Post(
        [deleteSource](State& s) {
            Result r;
            // The stop flag lets Finish stop before the rename, or keep the source if it is
            // already past it.
            r.outcome = s.file.Finish(deleteSource, &s.stop);
            r.ok = r.outcome == PacedFileCopy::Outcome::Done;
            r.error = s.file.ErrorText();
            return r;
        },
        std::move(reply));
}

void CopyWorker::Abort()
{
    // Set before the lock is taken so a Finish in progress sees it at once. The close job goes to
    // the back, after any steps already queued.
    m_state->stop = true;
    const std::lock_guard lock(m_state->mutex);
    m_state->jobs.push_back([state = m_state.get()] { state->file.Abort(); });
    m_state->changed.notify_all();
}

bool CopyWorker::Settle(int ms)
{
    {
        std::unique_lock lock(m_state->mutex);
        // Ended means no queued jobs, the worker idle, and a result in done for every step given.
        const bool ended = m_state->changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            return m_state->jobs.empty() && !m_state->working &&
                   int(m_state->done.size()) == m_state->unanswered;
        });
        if (!ended) return false;
    }
    // Replies are delivered on the calling thread, without the event loop.
    Deliver(m_state);
    return true;
}
