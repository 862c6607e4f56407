// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace platform {

// A thread with an owner, who tells it to stop by its own means and then joins it. A thread held
// in the kernel by a share that does not answer cannot be joined in time: its owner gives it up
// to the process, whose end waits for such threads only so long (WaitForOwnedThreads), and then
// ends without running anything more (EndProcessNow). So no thread is ever left detached.
class OwnedThread
{
  public:
    enum class Priority
    {
        Normal,
        Idle // runs only when the processors have nothing else to do
    };
    struct Control; // what the thread shares with its owner and the process

    OwnedThread();
    // Gives the thread up unless it was joined.
    ~OwnedThread();
    OwnedThread(OwnedThread&& other) noexcept;
    OwnedThread& operator=(OwnedThread&& other) noexcept;
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;

    // Runs body on a new thread; false when no thread could be made (body then never runs).
    // A thread this object ran before is given up first.
    bool Start(const char* name, std::function<void()> body, Priority priority = Priority::Normal);
    // A thread was started and has been neither joined nor given up.
    bool Owns() const { return m_thread.joinable(); }
    // Its body returned.
    bool Finished() const;
    // Waits at most patience for the body to return; true when it did and the thread is joined.
    bool Join(std::chrono::milliseconds patience);
    // Joins the thread if its body returned, else leaves it to the process's end.
    void GiveUp();

  private:
    std::thread m_thread;
    std::shared_ptr<Control> m_control;
};

// At the process's end, after every owner has stopped its threads: waits at most patience for the
// threads that owners gave up and joins them. True when no thread of an OwnedThread is left.
bool WaitForOwnedThreads(std::chrono::milliseconds patience);
// Threads started and not yet joined, those given up included.
int UnjoinedThreads();
// Ends the process at once with code: what is buffered in the standard streams is written, and no
// destructor or exit handler runs, so that no thread still held finds the program's objects gone.
[[noreturn]] void EndProcessNow(int code);

// Work handed to another thread through a queue of Qt's (its event queue, its thread pool) is
// handed over under Qt's own locks, which the thread checker cannot see: both sides pass through
// this lock as well, the giving one once the work is complete and the taking one before it
// touches it, so that the checker sees the hand-over too.
void MarkHandOver();

} // namespace platform
