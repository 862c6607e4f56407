// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/diskcalls.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using platform::DiskCalls;
using platform::OnDisk;

namespace {

// Builds one QCoreApplication on first call and returns it every time after. argc and argv are
// static because Qt needs them to stay valid for as long as the application object lives.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "test_diskcalls";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A call that stays in the "kernel" until released.
struct Gate
{
    // Atomic because the test thread sets it while the held call reads it on another thread.
    std::atomic<bool> open{false};
    void Hold() const
    {
        // Polls every 5ms, so a held call ends within about one poll after the gate opens.
        while (!open.load())
            std::this_thread::sleep_for(5ms);
    }
};

class DiskCallsTest : public ::testing::Test
{
  protected:
    // Makes sure an application object exists before any test posts events or asks for the current
    // QThread.
    void SetUp() override { App(); }
};

TEST_F(DiskCallsTest, RunsOnTheCallersThreadWithoutAnOwner)
{
    // No DiskCalls object is alive here, so OnDisk is expected to run the lambda directly on the
    // calling thread.
    ASSERT_EQ(DiskCalls::Current(), nullptr);
    const QThread* here = QThread::currentThread();
    const auto ranOn = OnDisk(QStringLiteral("D:\\x"), [] { return QThread::currentThread(); });
    ASSERT_TRUE(ranOn);
    EXPECT_EQ(*ranOn, here);
}

// Runs the events of this thread until done says so or the time is up.
bool Until(const std::function<bool()>& done, int ms = 3000)
{
    // Waits up to ms milliseconds. Each pass handles events for at most 10ms, so answers posted to
    // this thread can arrive.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(2ms);
    }
    // Checks done once more so that a condition turning true just at the deadline still counts.
    return done();
}

TEST_F(DiskCallsTest, AStartedCallReturnsAtOnceAndAnswersAsAnEvent)
{
    // Patience of 2s, well over the call's 200ms, so this call never counts as late.
    DiskCalls calls(2s);
    const QThread* here = QThread::currentThread();
    QObject context;
    std::optional<bool> answer;
    const QThread* answeredOn = nullptr;
    QElapsedTimer clock;
    clock.start();
    // The work sleeps 200ms, yet OnDiskThen has to return in under 100ms. The answer is only set
    // later, while Until handles events.
    platform::OnDiskThen(
        QStringLiteral("D:\\x"), &context,
        [here] {
            std::this_thread::sleep_for(200ms);
            // Gives true only if the work ran on a thread other than the test thread.
            return QThread::currentThread() != here;
        },
        [&](std::optional<bool> a) {
            // value_or(false) records a missing answer as false, so answer still gets a value and
            // Until ends.
            answer = a.value_or(false);
            answeredOn = QThread::currentThread();
        });
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_FALSE(answer);
    // InFlight counts calls that have started but not been answered: 1 until the answer event
    // runs, 0 after.
    EXPECT_EQ(calls.InFlight(), 1);
    ASSERT_TRUE(Until([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    // The answer runs on the context's thread, here the test thread, not on the worker.
    EXPECT_EQ(answeredOn, here);
    EXPECT_EQ(calls.InFlight(), 0);

    // No answer reaches a context that is gone.
    bool reached = false;
    {
        // gone is destroyed when the block ends, before the work can answer. Until waits for the
        // call to finish, and processEvents then flushes anything posted, yet reached must stay
        // false.
        QObject gone;
        platform::OnDiskThen(
            QStringLiteral("D:\\x"), &gone, [] { return 1; }, [&](std::optional<int>) { reached = true; });
    }
    EXPECT_TRUE(Until([&] { return calls.InFlight() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(reached);
}

TEST_F(DiskCallsTest, AWaitOnAnotherThreadLastsWhileTheCallShowsLife)
{
    // Patience is 150ms, while the second call lasts about 20 × 25ms = 500ms.
    DiskCalls calls(150ms);
    QList<bool> waiting;
    // Records every change of the busy state. The quick first call must add nothing, so exactly
    // true then false is expected.
    QObject::connect(&calls, &DiskCalls::Waiting, [&](bool busy) { waiting << busy; });
    std::optional<int> result;
    std::atomic<bool> finished{false};
    std::thread job([&] {
        // A quick call shows nothing; a slow one that shows life is waited for past the patience.
        EXPECT_TRUE(OnDisk(QStringLiteral("D:\\x"), [] { return 1; }));
        result = OnDisk(QStringLiteral("D:\\x"), [] {
            for (int i = 0; i < 20; ++i) {
                std::this_thread::sleep_for(25ms);
                // Each DiskAlive keeps the wait going past the patience, so the drive is never
                // listed as not answering.
                platform::DiskAlive();
            }
            return 7;
        });
        finished = true;
    });
    // Waiting is delivered through this thread's events, so Until must handle them before job is
    // joined.
    ASSERT_TRUE(Until([&] { return finished && waiting.size() == 2; }));
    job.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 7);
    EXPECT_TRUE(calls.NotAnswering().isEmpty());
    EXPECT_EQ(waiting, (QList<bool>{true, false}));
}

TEST_F(DiskCallsTest, ALateCallHoldsItsDriveAndStillAnswers)
{
    DiskCalls calls(150ms);
    QStringList notAnswering, answering;
    QObject::connect(&calls, &DiskCalls::DriveNotAnswering, [&](const QString& d) { notAnswering << d; });
    QObject::connect(&calls, &DiskCalls::DriveAnswering, [&](const QString& d) { answering << d; });
    // Shared so the Gate outlives this test scope while the held call still polls it.
    auto gate = std::make_shared<Gate>();
    QObject context;

    std::optional<int> late;
    platform::OnDiskThen(
        QStringLiteral("d:\\video\\a.mpg"), &context,
        [gate] {
            // Blocks until the test opens the gate, long after the 150ms patience.
            gate->Hold();
            return 1;
        },
        [&](std::optional<int> a) { late = a.value_or(-1); });
    // The lower-case "d:" path is reported as drive "D:", as DriveOf shows below.
    ASSERT_TRUE(Until([&] { return !notAnswering.isEmpty(); }));
    EXPECT_EQ(calls.NotAnswering(), QStringList{QStringLiteral("D:")});
    EXPECT_EQ(notAnswering, QStringList{QStringLiteral("D:")});
    EXPECT_FALSE(late);

    // The same drive gives up at once, on any thread; another drive answers.
    std::optional<int> refused{0};
    // refused starts as 0, so an empty answer shows the callback ran. It must run at once, before
    // OnDiskThen returns.
    platform::OnDiskThen(
        QStringLiteral("D:\\other"), &context, [] { return 2; }, [&](std::optional<int> a) { refused = a; });
    EXPECT_FALSE(refused);
    std::thread other([] {
        // On a plain thread, OnDisk for the held drive returns empty without running, while E:
        // runs normally.
        EXPECT_FALSE(OnDisk(QStringLiteral("D:\\other"), [] { return 3; }));
        EXPECT_TRUE(OnDisk(QStringLiteral("E:\\"), [] { return 4; }));
    });
    other.join();

    // The held call's answer is delivered as if it had come at once, and the drive answers again.
    gate->open = true;
    // Once the gate opens, the late answer 1 reaches its callback and DriveAnswering reports D:
    // again.
    ASSERT_TRUE(Until([&] { return !answering.isEmpty(); }));
    EXPECT_EQ(late, std::optional<int>(1));
    EXPECT_EQ(answering, QStringList{QStringLiteral("D:")});
    EXPECT_TRUE(calls.NotAnswering().isEmpty());
}

TEST_F(DiskCallsTest, GivingUpEndsEveryWaitAtOnceAndStopsWithoutTheHeldThread)
{
    auto gate = std::make_shared<Gate>();
    {
        // A 10s patience means nothing here ends by timeout; only GiveUp ends the wait.
        DiskCalls calls(10s);
        std::optional<bool> gaveUp;
        std::thread job([&] {
            gaveUp = !OnDisk(QStringLiteral("D:\\a"), [gate] {
                gate->Hold();
                return 1;
            });
        });
        // Gives the job thread time to start its call before GiveUp.
        std::this_thread::sleep_for(100ms);
        QElapsedTimer clock;
        clock.start();
        // GiveUp must make the blocked OnDisk return empty within a second, even though the gate
        // stays closed.
        calls.GiveUp();
        job.join();
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_EQ(gaveUp, std::optional<bool>(true));
        // Nothing waits once given up.
        QObject context;
        std::optional<int> refused{0};
        // After GiveUp, OnDiskThen answers empty at once.
        platform::OnDiskThen(
            QStringLiteral("E:\\a"), &context, [] { return 1; }, [&](std::optional<int> a) { refused = a; });
        EXPECT_FALSE(refused);
        clock.restart();
        // Stop gives false because the held thread is still running, and it returns after roughly
        // its 100ms limit instead of waiting for that thread.
        EXPECT_FALSE(calls.Stop(100ms));
        EXPECT_LT(clock.elapsed(), 1000);
    }
    // The held call returns after its owner is gone, touching only its own state.
    gate->open = true;
    // The calls object is gone by now. Opening the gate lets the held thread finish, and the pause
    // plus processEvents lets any posted answer run with no owner.
    std::this_thread::sleep_for(100ms);
    QCoreApplication::processEvents();
}

TEST_F(DiskCallsTest, ACallInsideACallRunsWhereItIs)
{
    DiskCalls calls(2s);
    std::optional<bool> sameThread;
    std::thread other([&] {
        // The inner OnDisk, made inside a running call, must run on the same thread as the outer
        // call.
        const auto r = OnDisk(QStringLiteral("D:\\a"), [] {
            const QThread* mine = QThread::currentThread();
            return OnDisk(QStringLiteral("E:\\b"), [mine] { return QThread::currentThread() == mine; })
                .value_or(false);
        });
        sameThread = r.value_or(false);
    });
    other.join();
    ASSERT_TRUE(sameThread);
    EXPECT_TRUE(*sameThread);
}

TEST_F(DiskCallsTest, DriveOfPaths)
{
    // Drive-letter paths map to the upper-case letter with a colon; POSIX paths, UNC paths and the
    // empty string all map to "/".
    EXPECT_EQ(DiskCalls::DriveOf(QStringLiteral("d:\\x")), QStringLiteral("D:"));
    EXPECT_EQ(DiskCalls::DriveOf(QStringLiteral("Z:")), QStringLiteral("Z:"));
    EXPECT_EQ(DiskCalls::DriveOf(QStringLiteral("/mnt/x")), QStringLiteral("/"));
    EXPECT_EQ(DiskCalls::DriveOf(QStringLiteral("\\\\server\\share")), QStringLiteral("/"));
    EXPECT_EQ(DiskCalls::DriveOf(QString()), QStringLiteral("/"));
}

} // namespace
