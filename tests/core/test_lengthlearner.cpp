// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/celltexts.h"
#include "catalogue_fixture.h"
#include "media/lengthlearner.h"
#include "media/mediaworker.h"
#include "mpegfixture.h"
#include "platform/iopriority.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// Builds one QCoreApplication for the whole process on first call. The static argc and argv
// outlive it. The event loops, timers and queued replies in these tests need it.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "test_lengthlearner";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class LengthLearnerTest : public CatalogueTest
{
  protected:
    static void SetUpTestSuite()
    {
        App();
        s_streams = new TestDir;
        // The three streams of 59 s, 190 s and 61 min are made once per suite. The && chain stops
        // at the first failure and leaves s_made false, and every test then skips in SetUp.
        s_made = MpegFixture::Make(s_streams->filePath("59s.mpg"), 59) &&
                 MpegFixture::Make(s_streams->filePath("190s.mpg"), 190) &&
                 MpegFixture::Make(s_streams->filePath("61m.mpg"), 61 * 60);
    }
    static void TearDownTestSuite()
    {
        delete s_streams;
        s_streams = nullptr;
    }
    void SetUp() override
    {
        if (!s_made) GTEST_SKIP() << "the ffmpeg command is needed to make the streams";
        CatalogueTest::SetUp();
        worker = std::make_unique<MediaWorker>(&context);
        // The learner is given the worker and the catalogue. Each Progress signal is recorded as
        // "done/total".
        learner = std::make_unique<LengthLearner>(cat, *worker);
        QObject::connect(learner.get(), &LengthLearner::Progress, [this](int done, int total) {
            progress << QString::number(done) + "/" + QString::number(total);
        });
    }
    void TearDown() override
    {
        // The worker is stopped first. The learner is destroyed before the worker it was given.
        if (worker) worker->Stop(5000);
        learner.reset();
        worker.reset();
        CatalogueTest::TearDown();
    }

    // A copy of a stream in the recording folder, written long ago.
    void Stream(const char* fixture, const QString& name, const QDateTime& time = At(2024, 1, 5, 21, 30))
    {
        // The copy gets a write time long ago by default, so the file does not look like it is
        // still growing. The read-only open is only there to set the time.
        QFile::copy(s_streams->filePath(fixture), dir.filePath("d/Rec/" + name));
        QFile file(dir.filePath("d/Rec/" + name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly) &&
                    file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    // Gathers and waits until every queued file was read.
    void Learn()
    {
        progress.clear();
        learner->Gather();
        // When Gather emits no Progress, nothing was queued, and waiting would only end at the 60
        // s timeout.
        if (!progress.isEmpty()) Wait();
    }
    void Wait()
    {
        QEventLoop loop;
        // The loop ends when Progress reports a total of 0, meaning the queue is empty, or after
        // 60 s at most.
        QObject::connect(learner.get(), &LengthLearner::Progress, &loop, [&loop](int, int total) {
            if (total == 0) loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Finds the record by name and checks that the shown row's column 3 matches LengthText of its
    // duration. This assumes row i shows record i. It returns "none" when no record has the name.
    QString LengthOf(const QString& name)
    {
        for (int i = 0; i < cat.ffList().Count(); ++i)
            if (cat.ffList().Items[i].FileName == name) {
                EXPECT_EQ(sink.rows[i][3], LengthText(cat.ffList().Items[i].Duration, false))
                    << name.toStdString();
                return sink.rows[i][3];
            }
        return "none";
    }

    static TestDir* s_streams;
    static bool s_made;
    QObject context;
    std::unique_ptr<MediaWorker> worker;
    std::unique_ptr<LengthLearner> learner;
    QStringList progress;
};
TestDir* LengthLearnerTest::s_streams = nullptr;
bool LengthLearnerTest::s_made = false;

TEST_F(LengthLearnerTest, UnknownLengthsComeFromTheStreamsAndLogsKeepTheirs)
{
    Stream("59s.mpg", "Short.mpg");
    Stream("190s.mpg", "Three.mpg");
    Stream("61m.mpg", "Hour.mpg");
    Stream("61m.mpg", "Logged.mpg");
    Recording("Random.mpg", 5000, At(2024, 1, 5, 21, 30));
    Recording("Empty.mpg", 0, At(2024, 1, 5, 21, 30));
    // A log entry gives Logged.mpg a 45-minute length, so the learner leaves it out.
    WriteLog("TVRMANRC.Log", Entry("20240105", "21", "00", "45", "[4] NTV", "D:\\Rec\\Logged.mpg"));
    cat.UpdateAll(false);
    ASSERT_EQ(sink.rows.size(), 6);
    ASSERT_EQ(LengthOf("Logged.mpg"), "45分");

    Learn();
    EXPECT_EQ(LengthOf("Short.mpg"), "1分");
    EXPECT_EQ(LengthOf("Three.mpg"), "3分");
    EXPECT_EQ(LengthOf("Hour.mpg"), "1時間01分");
    EXPECT_EQ(LengthOf("Logged.mpg"), "45分");
    EXPECT_EQ(LengthOf("Random.mpg"), "不明");
    EXPECT_EQ(LengthOf("Empty.mpg"), "不明");
    // Five files are queued: the three unlogged streams, the random-byte file and the empty file.
    // The 59 s and 190 s streams show as 1 and 3 minutes.
    EXPECT_EQ(progress.first(), "0/5");
    EXPECT_EQ(progress.last(), "0/0");

    // Files that gave nothing are not read again; the compact display follows the record.
    Learn();
    // Files that yielded nothing are remembered, so this pass queues and signals nothing.
    EXPECT_TRUE(progress.isEmpty()) << progress.join(' ').toStdString();
    // With ShortDisp at 1, redisplaying the folder gives the compact "1H 01M" form.
    AppPref().SaveSetting("Setting", "ShortDisp", "1");
    cat.NodeClick("D:\\Rec");
    for (int i = 0; i < cat.ffList().Count(); ++i)
        if (cat.ffList().Items[i].FileName == "Hour.mpg") {
            EXPECT_EQ(sink.rows[i][3], "1H 01M");
        }

    // Stored as every length is, in "DATA".
    cat.WriteDataSection(true);
    QStringList lines;
    for (int i = 0; i < AppPref().GetText("DATA", "Count").toInt(); ++i)
        lines << AppPref().GetText("DATA", QString::number(i));
    // The learned 61 minutes are stored as 01:01 in the record's DATA line.
    EXPECT_TRUE(lines.filter("\"Hour.mpg\"").value(0).contains(",01:01,")) << lines.join('\n').toStdString();
}

TEST_F(LengthLearnerTest, RecordingsInProgressAndEditsAreLeftAlone)
{
    // Growing.mpg was written just now, so it is skipped as possibly still recording.
    // Recording.mpg is skipped by its status.
    Stream("190s.mpg", "Growing.mpg", QDateTime::currentDateTime());
    Stream("190s.mpg", "Edited.mpg");
    Stream("190s.mpg", "Recording.mpg");
    cat.UpdateAll(false);
    ASSERT_EQ(sink.rows.size(), 3);
    for (VideoRec& rec : cat.ffList().Items)
        if (rec.FileName == "Recording.mpg") rec.Status = StatusRecording;

    learner->Gather();
    // Typed in the editor while the file was being read.
    for (VideoRec& rec : cat.ffList().Items)
        if (rec.FileName == "Edited.mpg") rec.Duration = TimeSerial(0, 7);
    // Edited.mpg was already queued, but a duration set after Gather is kept when the reply
    // arrives.
    Wait();
    for (const VideoRec& rec : cat.ffList().Items) {
        if (rec.FileName == "Edited.mpg") {
            EXPECT_EQ(rec.Duration, TimeSerial(0, 7));
        } else {
            EXPECT_EQ(rec.Duration, 0) << rec.FileName.toStdString();
        }
    }

    // Two minutes after its last write the growing file is read at the next pass.
    learner->nowMs = [] { return QDateTime::currentMSecsSinceEpoch() + LengthLearner::QuietMs + 1000; };
    Learn();
    for (const VideoRec& rec : cat.ffList().Items)
        if (rec.FileName == "Growing.mpg") {
            EXPECT_EQ(LengthText(rec.Duration, false), "3分");
        }
}

TEST_F(LengthLearnerTest, BrowsedFolderKeepsAnEntryOnlyWhereItHadOne)
{
    dir.mkdir("d/Archive");
    QFile::copy(s_streams->filePath("190s.mpg"), dir.filePath("d/Archive/Known.mpg"));
    QFile::copy(s_streams->filePath("59s.mpg"), dir.filePath("d/Archive/New.mpg"));
    for (const char* name : {"d/Archive/Known.mpg", "d/Archive/New.mpg"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly) &&
                    file.setFileTime(At(2024, 1, 5, 21, 30), QFileDevice::FileModificationTime));
    }
    const QString folder = "D:\\Archive";
    const qint64 size = QFileInfo(dir.filePath("d/Archive/Known.mpg")).size();
    // The entry's size matches the file, and its length starts at 00:00.
    AppPref().SaveSetting(folder, "Known.mpg", "再生済み,00:00,[4] NTV," + QString::number(size));
    // As the listing of a browsed folder makes its records.
    cat.PutCatalogueAside(ListMode::DriveFolder);
    cat.ffList().Items.clear();
    cat.ReadFolderSection(folder);
    for (const QString& ext : cat.Extensions())
        cat.ListupFiles(folder, ext);
    for (int i = 0; i < cat.ffList().Count(); ++i) {
        cat.ffList().SetListed(i, true);
        sink.AddRow(cat.RowTexts(cat.ffList().Items[i], false), i);
    }

    Learn();
    // Only the length field of the existing entry changes, to 00:03 for the 190 s stream. New.mpg
    // gets a length on its record, but no entry is written for it.
    EXPECT_EQ(AppPref().GetText(folder, "Known.mpg"), "再生済み,00:03,[4] NTV," + QString::number(size));
    EXPECT_FALSE(AppPref().SearchSetting(folder, "New.mpg"));
    EXPECT_EQ(LengthOf("New.mpg"), "1分");
    EXPECT_EQ(sink.rows[0][3], "3分");
}

TEST_F(LengthLearnerTest, TurnedOffReadsNothing)
{
    Stream("59s.mpg", "Short.mpg");
    cat.UpdateAll(false);
    // With LearnFromFiles at 0, Gather queues nothing, so no Progress arrives.
    AppPref().SaveSetting("Setting", "LearnFromFiles", "0");
    Learn();
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(LengthOf("Short.mpg"), "不明");
}

TEST(MediaWorker, RunsAtIdleDiskPriorityAndStopsWithoutWaiting)
{
    App();
    QObject context;
    MediaWorker worker(&context);
    std::atomic<int> ioClass{-2};
    std::atomic<bool> answered{false};
    QEventLoop loop;
    // The task reads the I/O priority class of the thread it runs on. Its reply runs back on the
    // event loop and quits it.
    worker.Post([&](const media::Limits&, const MediaWorker::Reply& reply) {
        ioClass = platform::IoPriorityClass();
        reply([&] {
            answered = true;
            loop.quit();
        });
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(answered);
    EXPECT_EQ(ioClass, 3);

    // A task that would run long is cancelled; its answer never arrives.
    std::atomic<bool> started{false};
    // The task spins until the cancel flag is set, so only Stop can end it.
    worker.Post([&](const media::Limits& limits, const MediaWorker::Reply& reply) {
        started = true;
        while (!limits.cancel->load())
            QThread::msleep(1);
        reply([&] { answered = false; });
    });
    // Waiting until the task has started makes Stop cancel a running task rather than one still in
    // the queue.
    while (!started)
        QThread::msleep(1);
    QElapsedTimer t;
    t.start();
    // Stop must return well within its 2000 ms limit. The queued events are then processed so that
    // any late reply would run. `answered` staying true shows the cancelled task's reply was
    // dropped.
    worker.Stop(2000);
    EXPECT_LT(t.elapsed(), 1000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(answered);
}

} // namespace
