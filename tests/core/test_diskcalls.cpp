// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/diskcalls.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using platform::DiskCalls;
using platform::OnDisk;

namespace {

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
    std::atomic<bool> open{false};
    void Hold() const
    {
        while (!open.load())
            std::this_thread::sleep_for(5ms);
    }
};

class DiskCallsTest : public ::testing::Test
{
  protected:
    void SetUp() override { App(); }
};

TEST_F(DiskCallsTest, RunsOnTheCallersThreadWithoutAnOwner)
{
    ASSERT_EQ(DiskCalls::Current(), nullptr);
    const QThread* here = QThread::currentThread();
    const auto ranOn = OnDisk(QStringLiteral("D:\\x"), [] { return QThread::currentThread(); });
    ASSERT_TRUE(ranOn);
    EXPECT_EQ(*ranOn, here);
}

TEST_F(DiskCallsTest, AnswersOnAnotherThreadWhileEventsGoOn)
{
    DiskCalls calls(2s);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    const QThread* here = QThread::currentThread();
    const auto result = OnDisk(QStringLiteral("D:\\x"), [here] {
        std::this_thread::sleep_for(200ms);
        return QThread::currentThread() != here;
    });
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    // The waiting thread's timer kept firing during the call.
    EXPECT_GE(ticks, 5);
}

TEST_F(DiskCallsTest, ASlowWalkThatShowsLifeIsWaitedFor)
{
    DiskCalls calls(150ms);
    QList<bool> waiting;
    QObject::connect(&calls, &DiskCalls::Waiting, [&](bool busy) { waiting << busy; });
    // A quick call shows nothing; a nested one inside a slow wait adds no second busy mark.
    ASSERT_TRUE(OnDisk(QStringLiteral("D:\\x"), [] { return 1; }));
    EXPECT_TRUE(waiting.isEmpty());
    QTimer::singleShot(300, [] {
        OnDisk(QStringLiteral("E:\\y"), [] {
            for (int i = 0; i < 12; ++i) {
                std::this_thread::sleep_for(25ms);
                platform::DiskAlive();
            }
            return 2;
        });
    });
    const auto result = OnDisk(QStringLiteral("D:\\x"), [] {
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(25ms);
            platform::DiskAlive();
        }
        return 7;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 7);
    EXPECT_TRUE(calls.NotAnswering().isEmpty());
    EXPECT_EQ(waiting, (QList<bool>{true, false}));
}

TEST_F(DiskCallsTest, AHeldDriveIsSkippedUntilItsCallReturns)
{
    DiskCalls calls(150ms);
    QStringList notAnswering, answering;
    QObject::connect(&calls, &DiskCalls::DriveNotAnswering, [&](const QString& d) { notAnswering << d; });
    QObject::connect(&calls, &DiskCalls::DriveAnswering, [&](const QString& d) { answering << d; });
    auto gate = std::make_shared<Gate>();

    QElapsedTimer clock;
    clock.start();
    const auto held = OnDisk(QStringLiteral("d:\\video\\a.mpg"), [gate] {
        gate->Hold();
        return 1;
    });
    EXPECT_FALSE(held);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(calls.NotAnswering(), QStringList{QStringLiteral("D:")});
    EXPECT_EQ(notAnswering, QStringList{QStringLiteral("D:")});

    // The same drive gives up at once; another drive answers.
    clock.restart();
    int ran = 0;
    EXPECT_FALSE(OnDisk(QStringLiteral("D:\\other"), [&ran] { return ++ran; }));
    EXPECT_EQ(ran, 0);
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_TRUE(OnDisk(QStringLiteral("E:\\"), [] { return 2; }));

    gate->open = true;
    QElapsedTimer waited;
    waited.start();
    while (answering.isEmpty() && waited.elapsed() < 2000)
    {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(answering, QStringList{QStringLiteral("D:")});
    EXPECT_TRUE(calls.NotAnswering().isEmpty());
    EXPECT_EQ(OnDisk(QStringLiteral("D:\\other"), [] { return 3; }).value_or(0), 3);
}

TEST_F(DiskCallsTest, GivingUpEndsEveryWaitAtOnceAndStopsWithoutTheHeldThread)
{
    auto gate = std::make_shared<Gate>();
    {
        DiskCalls calls(10s);
        QTimer::singleShot(100, [&calls] { calls.GiveUp(); });
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(OnDisk(QStringLiteral("D:\\a"), [gate] {
            gate->Hold();
            return 1;
        }));
        EXPECT_LT(clock.elapsed(), 2000);
        // Nothing waits once given up.
        EXPECT_FALSE(OnDisk(QStringLiteral("E:\\a"), [] { return 1; }));
        clock.restart();
        EXPECT_FALSE(calls.Stop(100ms));
        EXPECT_LT(clock.elapsed(), 1000);
    }
    // The held call returns after its owner is gone, touching only its own state.
    gate->open = true;
    std::this_thread::sleep_for(100ms);
    QCoreApplication::processEvents();
}

TEST_F(DiskCallsTest, CallsFromOtherThreadsRunWhereTheyAre)
{
    DiskCalls calls(2s);
    std::optional<bool> sameThread;
    std::thread other([&] {
        const QThread* mine = QThread::currentThread();
        const auto r = OnDisk(QStringLiteral("D:\\a"), [mine] { return QThread::currentThread() == mine; });
        sameThread = r.value_or(false);
    });
    other.join();
    ASSERT_TRUE(sameThread);
    EXPECT_TRUE(*sameThread);
}

TEST_F(DiskCallsTest, DriveOfPaths)
{
    EXPECT_EQ(DiskCalls::DriveOf(QStringLiteral("d:\\x")), QStringLiteral("D:"));
    EXPECT_EQ(DiskCalls::DriveOf(QStringLiteral("Z:")), QStringLiteral("Z:"));
    EXPECT_EQ(DiskCalls::DriveOf(QStringLiteral("/mnt/x")), QStringLiteral("/"));
    EXPECT_EQ(DiskCalls::DriveOf(QStringLiteral("\\\\server\\share")), QStringLiteral("/"));
    EXPECT_EQ(DiskCalls::DriveOf(QString()), QStringLiteral("/"));
}

} // namespace
