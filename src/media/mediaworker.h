// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/mediaprobe.h"
#include "platform/ownedthread.h"

#include <functional>
#include <memory>

// The one thread that reads recordings, at idle disk and processor priority so that a recording
// being written and a paced copy keep the disk. Tasks run one at a time, urgent ones first (a
// picture the user waits for before the lengths of a whole list). A task answers through reply,
// which runs its function later on the thread that made the worker, and not at all once the
// worker is stopped: a late answer never reaches a window that is gone.
class MediaWorker final
{
  public:
    using Reply = std::function<void(std::function<void()>)>;
    using Task = std::function<void(const media::Limits&, const Reply&)>;

    // context: the object of the thread the replies run on.
    explicit MediaWorker(class QObject* context, int deadlineMs = 10000);
    ~MediaWorker();
    MediaWorker(const MediaWorker&) = delete;
    MediaWorker& operator=(const MediaWorker&) = delete;

    void Post(Task task, bool urgent = false);
    // Drops the queued tasks that are not urgent; the running one goes on.
    void DropBackground();
    // Cancels the running task and ends the thread, waiting at most waitMs: a read stuck in the
    // kernel is given up to the end of the process rather than holding up the window's close.
    void Stop(int waitMs = 200);

  private:
    struct State;
    std::shared_ptr<State> m_state;
    platform::OwnedThread m_thread;
};
