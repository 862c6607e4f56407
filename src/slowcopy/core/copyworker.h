// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ownedthread.h"
#include "slowcopy/core/pacedfilecopy.h"

#include <QString>

#include <functional>
#include <memory>

// The file work of the slow copier (open, read, write, flush, rename, delete) on a thread of its
// own, one step at a time in the order given: a share that stalls holds up that thread, never the
// window's. Each step's reply comes back through the window thread's event loop.
class CopyWorker final
{
  public:
    struct Result
    {
        bool ok = true;
        PacedFileCopy::Outcome outcome = PacedFileCopy::Outcome::Done;
        QString error;
        qint64 totalBytes = 0;
        QString tempHost;
        double ms = 0; // what the step took on the worker, for the pacing
    };
    using Reply = std::function<void(const Result&)>;

    CopyWorker();
    // Replies not yet delivered are dropped; the thread finishes what it was given (an abort
    // removes its temporary file) on its own and ends, given up to the process's end.
    ~CopyWorker();
    CopyWorker(const CopyWorker&) = delete;
    CopyWorker& operator=(const CopyWorker&) = delete;

    void Open(const QString& sourcePath, const QString& destFolder, const QString& name, bool move,
              Reply reply);
    void Chunk(qint64 n, Reply reply);
    void Finish(bool deleteSource, Reply reply);
    // The file is closed and its temporary copy removed once the step in progress has returned;
    // a finish in progress stops before the rename, or keeps the source if it is past it.
    void Abort();

    // Waits, without the event loop, for every step given so far and delivers their replies;
    // false when they did not end within ms.
    bool Settle(int ms);

  private:
    struct State;
    void Post(std::function<Result(State&)> work, Reply reply);
    static void Deliver(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    platform::OwnedThread m_thread;
};
