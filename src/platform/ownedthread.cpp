// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ownedthread.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace platform {

// Held by shared_ptr in both the thread and its owner, so the flag outlives an owner that gave the
// thread up.
struct OwnedThread::Control
{
    bool finished = false; // under the registry's mutex
};

namespace {

// Made once and never destroyed: a thread given up may end after main has returned, and still
// finds it.
struct Registry
{
    std::mutex mutex;
    std::condition_variable finished;
    // Threads started and not yet joined, given-up ones included.
    int unjoined = 0;
    std::vector<std::pair<std::thread, std::shared_ptr<OwnedThread::Control>>> givenUp;
};

Registry& TheRegistry()
{
    static Registry* const registry = new Registry;
    return *registry;
}

} // namespace

OwnedThread::OwnedThread() = default;

OwnedThread::~OwnedThread()
{
    GiveUp();
}

OwnedThread::OwnedThread(OwnedThread&& other) noexcept
    : m_thread(std::move(other.m_thread)), m_control(std::move(other.m_control))
{
}

OwnedThread& OwnedThread::operator=(OwnedThread&& other) noexcept
{
    if (this != &other) {
        // Assigning over a std::thread that is still joinable would end the program, so the
        // current one is joined or given up first.
        GiveUp();
        m_thread = std::move(other.m_thread);
        m_control = std::move(other.m_control);
    }
    return *this;
}

bool OwnedThread::Start(const char* name, std::function<void()> body, Priority priority)
{
    GiveUp();
    Registry& registry = TheRegistry();
    auto control = std::make_shared<Control>();
    {
        const std::lock_guard lock(registry.mutex);
        // Counted before the thread exists and taken back if std::thread throws, so the count
        // never falls below the threads running.
        ++registry.unjoined;
    }
    try {
        m_thread = std::thread([control, body = std::move(body), priority]() mutable {
            if (priority == Priority::Idle) {
                sched_param param{};
                // SCHED_IDLE takes only priority 0, hence the zeroed parameters; a failure leaves
                // the thread at normal priority.
                pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
            }
            body();
            body = nullptr; // what the body holds goes while the thread still counts as running
            Registry& registry = TheRegistry();
            const std::lock_guard lock(registry.mutex);
            // Set under the registry's mutex and notified, so that Join and WaitForOwnedThreads,
            // waiting on that condition, wake and see it.
            control->finished = true;
            registry.finished.notify_all();
        });
    } catch (const std::system_error&) {
        const std::lock_guard lock(registry.mutex);
        --registry.unjoined;
        return false;
    }
    // Linux allows names of at most 15 characters; a longer one makes this call fail, and the
    // thread keeps its inherited name.
    if (name) pthread_setname_np(m_thread.native_handle(), name);
    m_control = std::move(control);
    return true;
}

bool OwnedThread::Finished() const
{
    // False both before Start and after a Join, which resets the control.
    if (!m_control) return false;
    const std::lock_guard lock(TheRegistry().mutex);
    return m_control->finished;
}

bool OwnedThread::Join(std::chrono::milliseconds patience)
{
    if (!m_thread.joinable()) return true;
    Registry& registry = TheRegistry();
    {
        std::unique_lock lock(registry.mutex);
        // With zero patience this only checks the flag once.
        if (!registry.finished.wait_for(lock, patience, [&] { return m_control->finished; })) return false;
    }
    // The body has returned, so this waits only for the thread's last steps.
    m_thread.join();
    m_control.reset();
    const std::lock_guard lock(registry.mutex);
    --registry.unjoined;
    return true;
}

void OwnedThread::GiveUp()
{
    if (!m_thread.joinable()) return;
    // A thread whose body has already returned is joined here and never enters the list.
    if (Join(std::chrono::milliseconds(0))) return;
    Registry& registry = TheRegistry();
    std::vector<std::thread> ended;
    {
        const std::lock_guard lock(registry.mutex);
        // Those given up before that have ended since are joined now, lest they pile up.
        auto& list = registry.givenUp;
        for (auto it = list.begin(); it != list.end();) {
            if (it->second->finished) {
                ended.push_back(std::move(it->first));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        list.emplace_back(std::move(m_thread), std::move(m_control));
    }
    for (std::thread& t : ended)
        t.join();
    const std::lock_guard lock(registry.mutex);
    // Only the threads joined just now are taken off; the one given up stays counted.
    registry.unjoined -= int(ended.size());
}

bool WaitForOwnedThreads(std::chrono::milliseconds patience)
{
    Registry& registry = TheRegistry();
    auto& list = registry.givenUp;
    auto allEnded = [&] {
        for (const auto& given : list)
            if (!given.second->finished) return false;
        return true;
    };
    std::vector<std::thread> ended;
    {
        std::unique_lock lock(registry.mutex);
        // At patience the wait ends even if some thread is still running; such threads stay in the
        // list.
        registry.finished.wait_for(lock, patience, allEnded);
        for (auto it = list.begin(); it != list.end();) {
            if (it->second->finished) {
                ended.push_back(std::move(it->first));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (std::thread& t : ended)
        t.join();
    const std::lock_guard lock(registry.mutex);
    registry.unjoined -= int(ended.size());
    // Threads still held by their owners count too, so true needs them all joined.
    return registry.unjoined == 0;
}

int UnjoinedThreads()
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    return registry.unjoined;
}

void MarkHandOver()
{
    // Never destroyed: a thread held past the end of main may still pass through it.
    static auto* const mutex = new std::mutex;
    // The lock is taken and released at once; only its order between the two sides matters.
    const std::lock_guard lock(*mutex);
}

void EndProcessNow(int code)
{
    // Threads given up on that have ended are joined and the others let go, so that nothing the
    // process leaves behind looks lost (the thread checker would report it).
    {
        Registry& registry = TheRegistry();
        const std::lock_guard lock(registry.mutex);
        for (auto& given : registry.givenUp) {
            // Every entry is joined or detached before the list is cleared, since destroying a
            // joinable std::thread ends the program.
            if (given.second->finished)
                given.first.join();
            else
                given.first.detach();
        }
        registry.givenUp.clear();
    }
    // _exit flushes no stdio buffers, so every output stream is flushed here.
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace platform
