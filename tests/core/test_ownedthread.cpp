// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ownedthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <sched.h>

using namespace std::chrono_literals;

namespace {

// A body that stays until let go, as one held in the kernel by a share.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex. Once set, it stays set, so every later Wait returns at once.
    bool open = false;

    void Wait()
    {
        std::unique_lock lock(mutex);
        // The predicate lets Wait return even if Open ran first, and ignores spurious wakeups.
        changed.wait(lock, [&] { return open; });
    }
    void Open()
    {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

} // namespace

TEST(OwnedThread, JoinsWithADeadlineAndTheProcessEndWaitsForThoseGivenUp)
{
    auto gate = std::make_shared<Gate>();
    // The body holds the only other copy once the local one is reset. So heldSeen expires only
    // when the thread's body itself is destroyed.
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> heldSeen = held;
    {
        platform::OwnedThread thread;
        ASSERT_TRUE(thread.Start("held", [gate, held] { gate->Wait(); }));
        held.reset();
        EXPECT_FALSE(thread.Join(50ms));
        EXPECT_FALSE(thread.Finished());
        EXPECT_TRUE(thread.Owns());
    } // given up, not joined: its owner is gone
    // The OwnedThread was destroyed while its body still ran. It was not blocked on, but it is
    // still counted as unjoined.
    EXPECT_EQ(platform::UnjoinedThreads(), 1);
    const auto before = std::chrono::steady_clock::now();
    // The gate is still shut, so the wait must time out with false, and return well within 2 s.
    EXPECT_FALSE(platform::WaitForOwnedThreads(100ms));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);

    gate->Open();
    EXPECT_TRUE(platform::WaitForOwnedThreads(10s));
    EXPECT_EQ(platform::UnjoinedThreads(), 0);
    // What the body held went with it.
    EXPECT_TRUE(heldSeen.expired());

    platform::OwnedThread quick;
    std::atomic<bool> ran{false};
    ASSERT_TRUE(quick.Start("quick", [&] { ran = true; }));
    EXPECT_TRUE(quick.Join(10s));
    EXPECT_TRUE(ran);
    // A thread joined to its end is no longer owned or counted.
    EXPECT_FALSE(quick.Owns());
    EXPECT_EQ(platform::UnjoinedThreads(), 0);
}

TEST(OwnedThread, IdleThreadsRunAtTheIdlePolicy)
{
    std::atomic<int> policy{-1};
    platform::OwnedThread thread;
    ASSERT_TRUE(thread.Start(
        "idle", [&] { policy = sched_getscheduler(0); }, platform::OwnedThread::Priority::Idle));
    ASSERT_TRUE(thread.Join(10s));
    // On Linux, sched_getscheduler(0) reads the calling thread's policy, so the body reports the
    // policy it actually ran under.
    EXPECT_EQ(policy, SCHED_IDLE);
}
