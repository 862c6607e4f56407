// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/appsession.h"

#include "catalogue/catalogue.h"
#include "media/mediaworker.h"
#include "platform/diskcalls.h"
#include "platform/ownedthread.h"
#include "stallgate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "test_appsession";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class AppSessionTest : public ::testing::Test
{
  protected:
    void SetUp() override { App(); }
};

TEST_F(AppSessionTest, AnIdleSessionStopsAtOnceAndOwnsTheDiskThreads)
{
    AppSession session;
    ASSERT_NE(session.Disks(), nullptr);
    EXPECT_EQ(platform::DiskCalls::Current(), session.Disks());
    const QThread* here = QThread::currentThread();
    const auto elsewhere = platform::OnDisk(QStringLiteral("D:\\x"), [here] { return QThread::currentThread() != here; });
    ASSERT_TRUE(elsewhere);
    EXPECT_TRUE(*elsewhere);

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(session.Stop(2s));
    EXPECT_LT(clock.elapsed(), 500);
    // Nothing waits for a disk once stopped.
    EXPECT_FALSE(platform::OnDisk(QStringLiteral("D:\\x"), [] { return 1; }));
}

// The end of the program: a disk call and a recording being read, both held in the kernel, keep
// the session's stop no longer than its deadline, and it says that threads were left.
TEST_F(AppSessionTest, HeldThreadsDoNotHoldUpTheStop)
{
    const auto disk = StallGate::Make();
    const auto reading = StallGate::Make();
    {
        AppSession session;
        session.Disks()->SetPatience(100ms);
        EXPECT_FALSE(platform::OnDisk(QStringLiteral("D:\\x"), [disk] {
            disk->Hold();
            return 1;
        }));
        session.Media().Post([reading](const media::Limits&, const MediaWorker::Reply&) { reading->Hold(); });
        ASSERT_TRUE(reading->WaitHeld(2s));

        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(session.Stop(400ms));
        EXPECT_LT(clock.elapsed(), 700);
        disk->Open();
        reading->Open();
    }
    EXPECT_TRUE(platform::WaitForOwnedThreads(2s));
}

} // namespace
