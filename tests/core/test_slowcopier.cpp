// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"
#include "foundation/helpers.h"
#include "platform/fileops.h"
#include "platform/ownedthread.h"
#include "platform/paths.h"
#include "slowcopy/core/copypacer.h"
#include "slowcopy/core/movingmarks.h"
#include "slowcopy/core/pacedfilecopy.h"
#include "slowcopy/core/pathparts.h"
#include "slowcopy/core/slowcopier.h"
#include "coreapplication.h"
#include "testdir.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTimer>

#include <gtest/gtest.h>

// GoogleTest finds this through argument lookup for QString, so failing checks print the text in
// quotes instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// One tick of the copier with its file work done.
void Tick(SlowCopier& copier)
{
    // The timer's slot is called directly, without an event loop. Settle then waits for the
    // worker's file work, so the test can see each tick's effect on disk right after it.
    copier.TmCopy_Timer();
    copier.Settle();
}

QByteArray Bytes(qint64 n, char seed = 'a')
{
    QByteArray data(n, Qt::Uninitialized);
    // A 23-value cycle starting at seed, for example 'a' to 'w'. Its length does not divide the
    // chunk size, so a chunk that is misplaced or repeated changes the bytes.
    for (qint64 i = 0; i < n; ++i)
        data[i] = char(seed + i % 23);
    return data;
}

// The copier's timer wants an application object, as in the program.
[[maybe_unused]] const auto* const g_app = ::testing::AddGlobalTestEnvironment(new CoreApplication);

} // namespace

TEST(SlowCopyPaths, NameAndFolderParts)
{
    const struct
    {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"D:\\Rec\\a.mpg", "a.mpg", "D:\\Rec"},
        {"D:\\a.mpg", "a.mpg", "D:"},
        {"D:\\Rec\\", "Rec\\", "D:"},
        {"D:a.mpg", "a.mpg", "D"},
        {"a.mpg", "", ""},
        {"", "", ""},
    };
    // Each path is split into a name part and a folder part. A path with no backslash yields empty
    // parts for both.
    for (const auto& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(FileNamePart(path), QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(FolderPart(path), QString::fromUtf8(c.folder)) << c.path;
    }
    // The copier joins the columns again and must find the file in a drive root.
    const QString root = QStringLiteral("D:\\a.mpg");
    EXPECT_EQ(JoinPath(FolderPart(root), FileNamePart(root)), root);
}

TEST(SlowCopyPacing, IntervalFromTheRunningMean)
{
    struct Chunk
    {
        qint64 bytes;
        qint64 ms;
    };
    const struct
    {
        std::vector<Chunk> chunks;
        const char* rate;
        int interval;
        const char* pace;
    } cases[] = {
        {{{512000, 1}}, "512000KB/s", 99, "99"},
        {{{512000, 50}}, "10240KB/s", 50, "50"},
        // t = 100 would round to 0 ms, which stops a timer altogether.
        {{{512000, 100}}, "5120KB/s", 1, "1"},
        // The disk is slower than the chosen rate: 10 ms and one and a half chunks.
        {{{512000, 200}}, "2560KB/s", 10, "768000"},
        // Means and intervals round halves to even: (10240 + 3413) / 2 and 100 - 13.5.
        {{{20480, 2}, {20480, 6}}, "6826KB/s", 97, "97"},
        {{{10000, 10}, {27000, 9}}, "2000KB/s", 86, "86"},
    };
    for (const auto& c : cases) {
        CopyPacer pacer;
        for (const Chunk& chunk : c.chunks)
            EXPECT_TRUE(pacer.Sample(chunk.bytes, chunk.ms));
        EXPECT_EQ(pacer.RateText, QString::fromLatin1(c.rate)) << c.rate;
        EXPECT_EQ(pacer.Interval, c.interval) << c.rate;
        EXPECT_EQ(pacer.PaceText, QString::fromLatin1(c.pace)) << c.rate;
    }

    // The mean covers at most 16 samples, and a new file starts its own.
    CopyPacer pacer;
    // Four samples at 200 ms (2560 KB/s) are followed by sixteen at 10 ms (51200 KB/s). A mean of
    // exactly 51200 shows that the four older samples fell out of the window.
    for (int i = 0; i < 20; ++i)
        pacer.Sample(512000, i < 4 ? 200 : 10);
    EXPECT_EQ(pacer.AverageRate, 51200);
    // StartFile drops the old samples, so a single 100 ms chunk gives 5120 on its own.
    pacer.StartFile();
    pacer.Sample(512000, 100);
    EXPECT_EQ(pacer.AverageRate, 5120);
    // A sample taken in 0 ms is refused.
    EXPECT_FALSE(pacer.Sample(512000, 0));
}

TEST(SlowCopyPacing, RemainingTime)
{
    EXPECT_EQ(RemainingText(0, 1000, 100), QStringLiteral("00:00:00"));
    // The cases fit a × (b − c) ÷ c seconds. For example, 10 × 900 ÷ 100 = 90 s = 00:01:30.
    EXPECT_EQ(RemainingText(10, 1000, 100), QStringLiteral("00:01:30"));
    EXPECT_EQ(RemainingText(3, 1000, 999), QStringLiteral("00:00:00"));
    // 3600 × 25 = 90000 s = 25 h is shown as 01:00:00, so the hours wrap at 24.
    EXPECT_EQ(RemainingText(3600, 26, 1), QStringLiteral("01:00:00")); // 25 hours
}

namespace {

// Drives D: and E: in a temporary folder, and a copier whose catalogue calls are recorded.
class SlowCopierTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir.mkdir(QStringLiteral("d/Rec"));
        dir.mkdir(QStringLiteral("e/Dest"));
        // The drive letters map onto the temporary folders, so the copier's D: and E: paths
        // resolve to d and e here.
        platform::SetDriveMap({{QStringLiteral("D:"), dir.filePath(QStringLiteral("d"))},
                               {QStringLiteral("E:"), dir.filePath(QStringLiteral("e"))}});
        // Each catalogue callback is recorded as a line of text, so a test can compare the order
        // and the arguments of the calls.
        copier.ResetMoving = [this](const QString& name, const QString& folder) {
            calls << QStringLiteral("reset ") + JoinPath(folder, name);
        };
        copier.Moved = [this](const QString& name, const QString& from, const QString& to) {
            calls << QStringLiteral("moved ") + JoinPath(from, name) + QStringLiteral(" > ") + to;
        };
        copier.Failed = [this](const QString& message) { failures << message; };
    }
    // The drive map is cleared so that no later test resolves drive letters into a removed folder.
    void TearDown() override { platform::SetDriveMap({}); }

    // Ticks until the queue is finished; the number of ticks it took.
    int RunToEnd(int limit = 100)
    {
        int ticks = 0;
        bool finished = false;
        const auto connection =
            QObject::connect(&copier, &SlowCopier::QueueFinished, [&finished] { finished = true; });
        // The limit stops a copier that never reports QueueFinished from looping forever.
        while (!finished && ticks < limit) {
            Tick(copier);
            ++ticks;
        }
        // The connection is dropped before finished goes out of scope.
        QObject::disconnect(connection);
        return ticks;
    }

    QString Host(const char* relative) const { return dir.filePath(QString::fromUtf8(relative)); }
    QStringList Entries(const char* relative) const
    {
        // Hidden and system files are listed too, so the copier's dot-named temporary files show
        // up.
        return QDir(Host(relative)).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // Destroyed after the copier: a worker it gave up on at its end (a slow machine, a checker
    // that slows every thread) is joined once it ends, not left to the process's exit.
    struct JoinGivenUp
    {
        ~JoinGivenUp() { platform::WaitForOwnedThreads(std::chrono::seconds(10)); }
    } joinGivenUp;
    TestDir dir;
    SlowCopier copier;
    QStringList calls;
    QStringList failures;
};

} // namespace

TEST_F(SlowCopierTest, ThreeFilesGoOldestFirstWhileTheNewestIsOnTop)
{
    for (const char* name : {"a.mpg", "b.mpg", "c.mpg"}) {
        dir.createFile(QStringLiteral("d/Rec/") + QString::fromLatin1(name), Bytes(1000));
        copier.Add(QStringLiteral("D:\\Rec\\") + QString::fromLatin1(name), QStringLiteral("E:\\Dest"),
                   false);
    }
    ASSERT_EQ(copier.Rows().size(), 3);
    // The row added last is shown first, with its folder part as Source.
    EXPECT_EQ(copier.Rows().first().Name, QStringLiteral("c.mpg"));
    EXPECT_EQ(copier.Rows().first().Source, QStringLiteral("D:\\Rec"));
    // Adding a file starts the copy timer, with no separate start call.
    EXPECT_TRUE(copier.FlagCopying);
    EXPECT_TRUE(copier.TmCopy()->isActive());

    RunToEnd();
    // Plain copies are taken oldest first. Each one resets its file's moving mark in the
    // catalogue, and none reports a move.
    EXPECT_EQ(calls, (QStringList{"reset D:\\Rec\\a.mpg", "reset D:\\Rec\\b.mpg", "reset D:\\Rec\\c.mpg"}));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'|').toStdString();
    EXPECT_EQ(Entries("e/Dest"), (QStringList{"a.mpg", "b.mpg", "c.mpg"}));
    EXPECT_EQ(dir.read(QStringLiteral("e/Dest/b.mpg")), Bytes(1000));
    EXPECT_FALSE(copier.FlagCopying);
    EXPECT_FALSE(copier.TmCopy()->isActive());
    for (const CopyRow& row : copier.Rows())
        EXPECT_EQ(row.Icon, 3);
}

TEST_F(SlowCopierTest, ZeroByteMoveFinishesOnItsFirstCopyingTick)
{
    const QDateTime written(QDate(2023, 4, 5), QTime(6, 7, 8));
    dir.createFile(QStringLiteral("d/Rec/empty.mpg"), QByteArray(), written);
    copier.Add(QStringLiteral("D:\\Rec\\empty.mpg"), QStringLiteral("E:\\Dest\\"), true);
    // The first tick only opens the file. Even with nothing to copy, the finish waits for the next
    // tick.
    Tick(copier); // opens
    EXPECT_TRUE(QFile::exists(Host("d/Rec/empty.mpg")));
    Tick(copier); // finishes
    EXPECT_FALSE(QFile::exists(Host("d/Rec/empty.mpg")));
    EXPECT_EQ(Entries("e/Dest"), QStringList{"empty.mpg"});
    EXPECT_EQ(QFileInfo(Host("e/Dest/empty.mpg")).size(), 0);
    // The destination keeps the source's modification time.
    EXPECT_EQ(QFileInfo(Host("e/Dest/empty.mpg")).lastModified(), written);
    // The destination is reported as it was given, trailing backslash included.
    EXPECT_EQ(calls, QStringList{"moved D:\\Rec\\empty.mpg > E:\\Dest\\"});
}

TEST_F(SlowCopierTest, MoveInTwoChunksDeletesTheSourceOnlyAfterTheCheckedCopy)
{
    const QDateTime written(QDate(2022, 12, 31), QTime(23, 59, 58));
    const QByteArray data = Bytes(1024000);
    dir.createFile(QStringLiteral("d/Rec/show.mpg"), data, written);
    copier.Add(QStringLiteral("D:\\Rec\\show.mpg"), QStringLiteral("E:\\Dest"), true);
    // At this speed a chunk is 512000 bytes, so 1024000 bytes take exactly two copying ticks.
    EXPECT_EQ(copier.Speed, 1); // 中速

    Tick(copier);
    // The temporary file lives in the destination folder under a dot name. The final rename
    // therefore stays on the same drive.
    const QString temp = copier.TempHostPath();
    EXPECT_TRUE(QFileInfo(temp).fileName().startsWith(u'.')) << temp.toStdString();
    EXPECT_EQ(QFileInfo(temp).absolutePath(), Host("e/Dest"));
    for (const qint64 expected : {512000, 1024000}) {
        Tick(copier);
        EXPECT_EQ(QFileInfo(temp).size(), expected);
        EXPECT_EQ(copier.Job().CopiedBytes, expected);
        // Until the finishing tick, the source is unchanged and the final name does not exist, so
        // a stop at any point leaves only the temporary file.
        EXPECT_EQ(dir.read(QStringLiteral("d/Rec/show.mpg")), data);
        EXPECT_FALSE(QFile::exists(Host("e/Dest/show.mpg")));
    }
    EXPECT_TRUE(calls.isEmpty());
    Tick(copier); // the finishing tick
    EXPECT_EQ(dir.read(QStringLiteral("e/Dest/show.mpg")), data);
    EXPECT_EQ(QFileInfo(Host("e/Dest/show.mpg")).lastModified(), written);
    EXPECT_FALSE(QFile::exists(Host("d/Rec/show.mpg")));
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_EQ(calls, QStringList{"moved D:\\Rec\\show.mpg > E:\\Dest"});
    // One more tick is enough to report the queue finished.
    EXPECT_EQ(RunToEnd(), 1);
}

TEST_F(SlowCopierTest, SourceThatChangesDuringTheCopyIsKept)
{
    for (const bool grows : {true, false}) {
        SCOPED_TRACE(grows ? "grows" : "shrinks");
        calls.clear();
        failures.clear();
        const QByteArray data = Bytes(1024000);
        const QString source = dir.createFile(QStringLiteral("d/Rec/live.mpg"), data);
        dir.createFile(QStringLiteral("d/Rec/next.mpg"), "next");
        copier.Add(QStringLiteral("D:\\Rec\\live.mpg"), QStringLiteral("E:\\Dest"), true);
        copier.Add(QStringLiteral("D:\\Rec\\next.mpg"), QStringLiteral("E:\\Dest"), true);
        Tick(copier);
        // Open, then one chunk. The change to the source below comes between chunks.
        Tick(copier);
        const QString temp = copier.TempHostPath();
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (grows)
            file.seek(file.size()), file.write("more");
        else
            file.resize(600000);
        file.close();

        RunToEnd();
        EXPECT_TRUE(QFile::exists(source));
        EXPECT_EQ(QFileInfo(source).size(), grows ? 1024004 : 600000);
        EXPECT_FALSE(QFile::exists(temp));
        EXPECT_FALSE(QFile::exists(Host("e/Dest/live.mpg")));
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].startsWith(QStringLiteral("D:\\Rec\\live.mpg を移動できませんでした。")));
        // The queue went on with the next file.
        EXPECT_EQ(calls, (QStringList{"reset D:\\Rec\\live.mpg", "moved D:\\Rec\\next.mpg > E:\\Dest"}));
        // Cleanup so that the second turn starts from the same files.
        QFile::remove(source);
        QFile::remove(Host("e/Dest/next.mpg"));
    }
}

TEST_F(SlowCopierTest, FailuresEndOneFileAndTheQueueGoesOn)
{
    dir.createFile(QStringLiteral("d/Rec/old.mpg"), "new contents");
    dir.createFile(QStringLiteral("e/Dest/old.mpg"), "old");
    dir.createFile(QStringLiteral("d/Rec/ok.mpg"), "ok");
    copier.Add(QStringLiteral("D:\\Rec\\old.mpg"), QStringLiteral("E:\\Dest"), true); // exists there
    copier.Add(QStringLiteral("D:\\Rec\\gone.mpg"), QStringLiteral("E:\\Dest"), false);
    copier.Add(QStringLiteral("D:\\Rec\\ok.mpg"), QStringLiteral("E:\\Nowhere"), false);
    // The destination names the source's own folder in other letter case, so it is still refused
    // as the same file.
    copier.Add(QStringLiteral("D:\\Rec\\ok.mpg"), QStringLiteral("D:\\REC"), false); // onto itself
    copier.Add(QStringLiteral("D:\\Rec\\ok.mpg"), QStringLiteral("E:\\Dest"), false);
    RunToEnd();

    EXPECT_EQ(dir.read(QStringLiteral("e/Dest/old.mpg")), "old");
    EXPECT_EQ(dir.read(QStringLiteral("d/Rec/old.mpg")), "new contents");
    EXPECT_EQ(dir.read(QStringLiteral("d/Rec/ok.mpg")), "ok");
    EXPECT_EQ(dir.read(QStringLiteral("e/Dest/ok.mpg")), "ok");
    EXPECT_EQ(Entries("e/Dest"), (QStringList{"ok.mpg", "old.mpg"}));
    ASSERT_EQ(failures.size(), 4);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("同じ名前のファイル")));
    EXPECT_TRUE(failures[1].startsWith(QStringLiteral("D:\\Rec\\gone.mpg をコピーできませんでした。")));
    EXPECT_TRUE(failures[1].endsWith(platform::ErrorText(ENOENT)));
    EXPECT_TRUE(failures[2].endsWith(platform::ErrorText(ENOENT)));
    EXPECT_TRUE(failures[3].contains(QStringLiteral("同じファイル")));
    // Five calls for five rows, failed rows included. The last call is the reset of the one copy
    // that succeeded.
    EXPECT_EQ(calls.size(), 5);
    EXPECT_EQ(calls.last(), QStringLiteral("reset D:\\Rec\\ok.mpg"));
}

TEST_F(SlowCopierTest, FailedFilesAreMarkedAndSayWhatHappened)
{
    dir.createFile(QStringLiteral("d/Rec/old.mpg"), "new contents");
    dir.createFile(QStringLiteral("e/Dest/old.mpg"), "old");
    const QString vanishing = dir.createFile(QStringLiteral("d/Rec/v.mpg"), Bytes(1024000));
    dir.createFile(QStringLiteral("d/Rec/ok.mpg"), "ok");
    const QString copyKey = copier.Add(QStringLiteral("D:\\Rec\\old.mpg"), QStringLiteral("E:\\Dest"), false);
    const QString moveKey = copier.Add(QStringLiteral("D:\\Rec\\v.mpg"), QStringLiteral("E:\\Dest"), true);
    const QString okKey = copier.Add(QStringLiteral("D:\\Rec\\ok.mpg"), QStringLiteral("E:\\Dest"), false);
    QStringList failedRows;
    QObject::connect(&copier, &SlowCopier::RowFailed,
                     [&](const QString& key, const QString& reason) { failedRows << key + u' ' + reason; });
    Tick(copier); // old.mpg: refused
    Tick(copier); // v.mpg opened
    Tick(copier); // one chunk
    // Another program takes the source away in the middle of the move.
    ASSERT_TRUE(QFile::remove(vanishing));
    RunToEnd();

    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures[0], QStringLiteral("D:\\Rec\\old.mpg をコピーできませんでした。\n"
                                          "コピー先に同じ名前のファイルがあります。上書きはしません。"));
    EXPECT_TRUE(failures[1].startsWith(QStringLiteral("D:\\Rec\\v.mpg を移動できませんでした。\n")));
    EXPECT_TRUE(failures[1].contains(QStringLiteral("元のファイルがなくなりました")))
        << failures[1].toStdString();
    // This wording is not in the vanished-source message.
    EXPECT_FALSE(failures[1].contains(QStringLiteral("そのまま残します")));
    // The queue tells it too, once the messages are closed.
    QMap<QString, CopyRow> rows;
    for (const CopyRow& row : copier.Rows())
        rows[row.Key] = row;
    EXPECT_EQ(rows[copyKey].Icon, 4);
    EXPECT_EQ(rows[moveKey].Icon, 4);
    EXPECT_EQ(rows[okKey].Icon, 3);
    // The row keeps the message with its first part cut off: everything up to two characters past
    // the first space, which drops the path, the space and the one character after it.
    EXPECT_EQ(rows[copyKey].Failure, failures[0].mid(failures[0].indexOf(u' ') + 2));
    EXPECT_TRUE(rows[okKey].Failure.isEmpty());
    // RowFailed fires once per failed row.
    EXPECT_EQ(failedRows.size(), 2);
    EXPECT_EQ(Entries("e/Dest"), (QStringList{"ok.mpg", "old.mpg"}));
}

TEST_F(SlowCopierTest, AKilledCopysTemporaryFileIsRemovedByTheNextCopyOfThatName)
{
    // What a move killed with SIGKILL leaves in the destination.
    const QString stale =
        dir.createFile(QStringLiteral("e/Dest/") + PacedFileCopy::TempName("a.mpg"), "partial");
    // Another program's file of a like name is not ours.
    dir.createFile(QStringLiteral("e/Dest/.a.mpg.part"), "theirs");
    dir.createFile(QStringLiteral("d/Rec/a.mpg"), "whole");
    copier.Add(QStringLiteral("D:\\Rec\\a.mpg"), QStringLiteral("E:\\Dest"), true);
    Tick(copier);
    // The first tick opens at the stale temporary name, which the copy replaces. The other
    // program's look-alike file is left alone.
    EXPECT_EQ(copier.TempHostPath(), stale);
    RunToEnd();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'|').toStdString();
    EXPECT_EQ(Entries("e/Dest"), (QStringList{".a.mpg.part", "a.mpg"}));
    EXPECT_EQ(dir.read(QStringLiteral("e/Dest/a.mpg")), "whole");
}

TEST_F(SlowCopierTest, CancelRemovesOnlyThePartialCopy)
{
    const QByteArray data = Bytes(1500000);
    dir.createFile(QStringLiteral("d/Rec/a.mpg"), data);
    dir.createFile(QStringLiteral("d/Rec/b.mpg"), "b");
    dir.createFile(QStringLiteral("e/Dest/keep.mpg"), "keep");
    copier.Add(QStringLiteral("D:\\Rec\\a.mpg"), QStringLiteral("E:\\Dest"), true);
    copier.Add(QStringLiteral("D:\\Rec\\b.mpg"), QStringLiteral("E:\\Dest"), true);
    Tick(copier);
    Tick(copier);
    const QString temp = copier.TempHostPath();
    ASSERT_TRUE(QFile::exists(temp));

    // Cancel returns true because a file is in progress.
    EXPECT_TRUE(copier.Cancel());
    ASSERT_TRUE(copier.Settle()); // the removal is the worker's
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_EQ(Entries("e/Dest"), QStringList{"keep.mpg"});
    EXPECT_EQ(dir.read(QStringLiteral("d/Rec/a.mpg")), data);
    // Cancel clears the whole queue: a's row and the unstarted b's row are both reset, and nothing
    // is reported as moved.
    EXPECT_EQ(calls, (QStringList{"reset D:\\Rec\\a.mpg", "reset D:\\Rec\\b.mpg"}));
    EXPECT_FALSE(copier.FlagCopying);
    EXPECT_FALSE(copier.TmCopy()->isActive());
}

TEST_F(SlowCopierTest, CancelBetweenTwoFilesLetsTheQueueGoOn)
{
    dir.createFile(QStringLiteral("d/Rec/a.mpg"), "a");
    dir.createFile(QStringLiteral("d/Rec/b.mpg"), "b");
    copier.Add(QStringLiteral("D:\\Rec\\a.mpg"), QStringLiteral("E:\\Dest"), false);
    copier.Add(QStringLiteral("D:\\Rec\\b.mpg"), QStringLiteral("E:\\Dest"), false);
    Tick(copier);
    Tick(copier);
    Tick(copier);
    // Three ticks (open, one chunk, finish) leave no file in progress.
    ASSERT_TRUE(copier.Job().CurrentName.isEmpty());
    // Between files there is nothing to cancel, so Cancel returns false and the queue keeps
    // running.
    EXPECT_FALSE(copier.Cancel());
    EXPECT_TRUE(copier.FlagCopying);
    RunToEnd();
    EXPECT_EQ(Entries("e/Dest"), (QStringList{"a.mpg", "b.mpg"}));
}

TEST_F(SlowCopierTest, FullDiskKeepsTheSourceAndReports)
{
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QByteArray tmpfsFolder = QFile::encodeName(Host("e/Dest"));
    // A 1 MiB tmpfs is mounted over the destination only. The 2048000-byte file cannot fit, but
    // the 1000-byte one can.
    if (::mount("tmpfs", tmpfsFolder.constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here: " << platform::ErrorText(errno).toStdString();
    const QByteArray data = Bytes(2048000);
    dir.createFile(QStringLiteral("d/Rec/big.mpg"), data);
    dir.createFile(QStringLiteral("d/Rec/small.mpg"), Bytes(1000));
    copier.Add(QStringLiteral("D:\\Rec\\big.mpg"), QStringLiteral("E:\\Dest"), true);
    copier.Add(QStringLiteral("D:\\Rec\\small.mpg"), QStringLiteral("E:\\Dest"), true);
    RunToEnd();
    const QStringList left = Entries("e/Dest");
    ::umount(tmpfsFolder.constData());

    EXPECT_EQ(dir.read(QStringLiteral("d/Rec/big.mpg")), data);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].endsWith(platform::ErrorText(ENOSPC))) << failures[0].toStdString();
    EXPECT_EQ(left, QStringList{"small.mpg"});
    EXPECT_EQ(calls, (QStringList{"reset D:\\Rec\\big.mpg", "moved D:\\Rec\\small.mpg > E:\\Dest"}));
}

TEST_F(SlowCopierTest, PacedByAPreciseSingleShotTimer)
{
    QCoreApplication& app = *QCoreApplication::instance();
    dir.createFile(QStringLiteral("d/a.mpg"), Bytes(100000));
    copier.Speed = 3;
    copier.TmCopy()->setInterval(0);
    bool finished = false;
    QObject::connect(&copier, &SlowCopier::QueueFinished, &app, [&] {
        finished = true;
        app.quit();
    });
    copier.Add(QStringLiteral("D:\\a.mpg"), QStringLiteral("E:\\Dest"), false);
    // The timer is re-armed each time as a single shot with a precise type, so the pacing does not
    // drift by the timer's coarse slack.
    EXPECT_TRUE(copier.TmCopy()->isSingleShot());
    EXPECT_EQ(copier.TmCopy()->timerType(), Qt::PreciseTimer);
    QTimer::singleShot(20000, &app, &QCoreApplication::quit);
    app.exec();
    EXPECT_TRUE(finished);
    EXPECT_EQ(dir.read(QStringLiteral("e/Dest/a.mpg")), Bytes(100000));
    // A drive root's file is found again from its "D:" folder column.
    EXPECT_EQ(calls, QStringList{"reset D:\\a.mpg"});
    EXPECT_GE(copier.Pacer().Interval, CopyPacer::MinInterval);
}

TEST_F(SlowCopierTest, KeepsItsRateWithTheFileWorkOnItsThread)
{
    // Ten chunks at 中速 (5 MB/s): one about every 100 ms, plus the ticks that open and finish.
    QCoreApplication& app = *QCoreApplication::instance();
    dir.createFile(QStringLiteral("d/a.mpg"), Bytes(10 * 512000));
    QObject::connect(&copier, &SlowCopier::QueueFinished, &app, &QCoreApplication::quit);
    QStringList rates;
    QObject::connect(&copier, &SlowCopier::RateChanged, &app, [&](const QString& text) { rates << text; });
    QElapsedTimer clock;
    clock.start();
    copier.Add(QStringLiteral("D:\\a.mpg"), QStringLiteral("E:\\Dest"), false);
    QTimer::singleShot(20000, &app, &QCoreApplication::quit);
    app.exec();
    const qint64 ms = clock.elapsed();
    EXPECT_EQ(QFileInfo(Host("e/Dest/a.mpg")).size(), 10 * 512000);
    // Ten 100 ms gaps give the 1000 ms floor. The 700 ms above that allow for the opening and
    // finishing ticks and for scheduling.
    EXPECT_GE(ms, 1000);
    EXPECT_LE(ms, 1700);
    // The speed shown is the transfer's (about 5120KB/s here), not how fast the disk took one
    // chunk, which on a fast disk reads hundreds of times more.
    ASSERT_EQ(rates.size(), 10);
    for (const QString& rate : std::as_const(rates)) {
        ASSERT_TRUE(rate.endsWith(QStringLiteral("KB/s"))) << rate.toStdString();
        const int kb = rate.chopped(4).toInt();
        EXPECT_GE(kb, 2500) << rate.toStdString();
        EXPECT_LE(kb, 12000) << rate.toStdString();
    }
    const int last = rates.last().chopped(4).toInt();
    // The last report is the running mean, so it settles near the chosen 5120KB/s.
    EXPECT_GE(last, 4000);
    EXPECT_LE(last, 6500);
}

TEST_F(SlowCopierTest, AFinishStoppedBeforeItsRenameLeavesNothing)
{
    const QByteArray data = Bytes(1000);
    dir.createFile(QStringLiteral("d/Rec/a.mpg"), data);
    PacedFileCopy file;
    // PacedFileCopy is used directly here, without the copier and its worker.
    ASSERT_TRUE(file.Open(QStringLiteral("D:\\Rec\\a.mpg"), QStringLiteral("E:\\Dest"),
                          QStringLiteral("a.mpg"), true));
    std::vector<char> buffer(1000);
    ASSERT_TRUE(file.CopyChunk(buffer.data(), 1000));
    const QString temp = file.TempHostPath();
    const std::atomic<bool> stop{true}; // a cancel from the window came in
    // With the stop flag already set, Finish returns Failed before the rename. It removes the
    // temporary file and leaves the source as it was.
    EXPECT_EQ(file.Finish(true, &stop), PacedFileCopy::Outcome::Failed);
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_EQ(Entries("e/Dest"), QStringList());
    EXPECT_EQ(dir.read(QStringLiteral("d/Rec/a.mpg")), data);
}

TEST(SlowCopyMarks, ResetffMovinQueMatchesTheFileExactly)
{
    Catalogue cat;
    VideoRec root, rec, twin;
    root.FileName = QStringLiteral("a.mpg");
    root.Folder = QStringLiteral("D:\\");
    rec.FileName = QStringLiteral("b.mpg");
    rec.Folder = QStringLiteral("D:\\Rec");
    twin = rec;
    root.Moving = rec.Moving = twin.Moving = true;
    cat.ffList().Items = {root, rec, twin};

    // The folder "D:" matches an entry stored as "D:\", so a drive root's file is found.
    ResetffMovinQue(cat, QStringLiteral("a.mpg"), QStringLiteral("D:"));
    EXPECT_FALSE(cat.ffList().Items[0].Moving);
    // Name matching is case-sensitive, so "B.MPG" leaves the mark set.
    ResetffMovinQue(cat, QStringLiteral("B.MPG"), QStringLiteral("D:\\Rec"));
    EXPECT_TRUE(cat.ffList().Items[1].Moving);
    ResetffMovinQue(cat, QStringLiteral("b.mpg"), QStringLiteral("D:\\Rec"));
    EXPECT_FALSE(cat.ffList().Items[1].Moving);
    EXPECT_TRUE(cat.ffList().Items[2].Moving); // only the first match
}
