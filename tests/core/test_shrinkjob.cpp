// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue_fixture.h"
#include "foundation/helpers.h"
#include "shrink/core/shrinkfacts.h"
#include "shrink/core/shrinkjob.h"
#include "shrink/core/shrinkoptions.h"
#include "shrink/core/shrinkqueue.h"
#include "slowcopy/core/pathparts.h"
#include "coreapplication.h"
#include "mpegfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <memory>

#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Registers CoreApplication as a global test environment, so that every Run below finds an
// application object through QCoreApplication::instance() and can spin its event loop.
[[maybe_unused]] const auto* const g_app = ::testing::AddGlobalTestEnvironment(new CoreApplication);

// QStandardPaths::findExecutable searches PATH. Both tools must be found: ffmpeg makes and shrinks
// the recordings, and ffprobe reads them back.
bool HaveTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

// Runs ffprobe on a host path with the arguments from ShrinkProbeArguments and waits up to 30 s.
// Whatever standard output was read by then is parsed, so a probe that fails or times out is
// parsed from partial or empty output.
ShrinkProbe Probe(const QString& host)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), ShrinkProbeArguments(host));
    p.waitForFinished(30000);
    return ParseShrinkProbe(p.readAllStandardOutput());
}

char StateOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return '?';
    const QByteArray line = stat.readAll();
    // The state letter is the first field after ") ". The last ')' is searched because the command
    // name may itself hold parentheses. For example, "42 (ffmpeg) T 1 ..." gives 'T'. A process
    // that is gone gives '?'.
    return line.mid(line.lastIndexOf(')') + 2, 1).at(0);
}

int NiceOf(qint64 pid)
{
    // The fields after the command's closing parenthesis; nice is the 19th of the line.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -100;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // The split starts at the state, which is field 3 of the line, so field 19 is index 16. -100
    // lies outside the real nice range of -20 to 19, so it stands for a process that is gone or a
    // line that is too short.
    return fields.size() > 16 ? fields[16].toInt() : -100;
}

ShrinkCodec H264()
{
    // Every job in these tests encodes with the first of KnownShrinkCodecs.
    return KnownShrinkCodecs().first();
}

// The catalogue with one listed recording whose facts were learned, and a job over it.
class ShrinkJobTest : public CatalogueTest
{
  protected:
    void SetUp() override
    {
        // The base fixture is set up first. The skip comes after it, so a machine without the
        // tools still gets a complete fixture that its teardown can undo.
        CatalogueTest::SetUp();
        // The preferences are saved under this drive-letter name. The tests below read them back
        // as Tolmaris.ini in the temporary folder.
        AppPref().FileName = "C:\\Tolmaris.ini";
        if (!HaveTools()) GTEST_SKIP() << "ffmpeg and ffprobe are needed to make and shrink recordings";
    }

    // Makes d/Rec/name, lists it and gives it a length, a channel and the watched mark.
    bool Listed(const QString& name, double seconds = 2)
    {
        // A recording that the fixture cannot make returns false before anything is listed.
        if (!MpegFixture::MakeBroadcast(dir.filePath("d/Rec/" + name), seconds)) return false;
        // Keeps the exact bytes of the recording made last, so that later checks can prove the
        // source was left untouched.
        original = dir.read("d/Rec/" + name);
        // Rescans so that the new file gets its catalogue entry before its facts are set below.
        cat.UpdateAll(false);
        for (VideoRec& rec : cat.Records.Items)
            if (rec.FileName == name) {
                rec.Channel = QStringLiteral("[011]ＮＨＫ総合");
                rec.Status = StatusPlayed;
                // The duration is stored as a fraction of a day. For example, 2 s becomes 2 /
                // 86400 ≈ 0.0000231.
                rec.Duration = VbDate(seconds / 86400.0);
            }
        cat.WriteCatalogue();
        // The catalogue is written and then the preferences are saved. The result of the save
        // decides whether the recording counts as listed.
        return AppPref().Save();
    }

    QString Line(const QString& name) const
    {
        for (const QString& key : AppPref().Keys("DATA")) {
            const QString line = AppPref().GetText("DATA", key);
            // The match includes the opening quote, so "a.mpg" does not match a line for "aa.mpg".
            // A name with no line gives an empty string.
            if (line.contains("\"" + name + "\"")) return line;
        }
        return {};
    }

    std::unique_ptr<ShrinkJob> NewJob(const QString& name, ShrinkOptions options = {})
    {
        auto job = std::make_unique<ShrinkJob>("D:\\Rec\\" + name, options, H264());
        // After a successful commit, this callback moves the facts from the old name to the new
        // file name. options.deleteOriginal decides whether the original's line stays, which the
        // tests check through Line.
        job->Committed = [this, name, options](const QString& newPath, qint64 bytes) {
            ShrinkFacts::Carry(cat, "D:\\Rec", name, FileNamePart(newPath), bytes, options.deleteOriginal);
        };
        return job;
    }

    // Runs the job to its end; onProgress is called at its first progress report.
    ShrinkJob::Result Run(ShrinkJob& job, std::function<void()> onProgress = {})
    {
        QCoreApplication& app = *QCoreApplication::instance();
        ShrinkJob::Result result;
        // The error is set ahead of time. If the loop ends without Finished, because the 120 s
        // timer fired or onProgress quit the loop, the result is not ok and carries this text.
        result.error = "did not end";
        bool told = false;
        QObject::connect(&job, &ShrinkJob::Finished, &app, [&](const ShrinkJob::Result& r) {
            result = r;
            app.quit();
        });
        QObject::connect(&job, &ShrinkJob::Progress, &app, [&] {
            // told makes onProgress run only at the first progress report, even though reports
            // keep coming.
            if (told || !onProgress) return;
            told = true;
            onProgress();
        });
        // This timer keeps a job that never finishes from hanging the test.
        QTimer::singleShot(120000, &app, &QCoreApplication::quit);
        job.Start();
        app.exec();
        return result;
    }

    QStringList RecEntries() const
    {
        // Hidden files are listed too, so any dot-named temporary file the job leaves behind shows
        // up. The entries are sorted by name.
        return QDir(dir.filePath("d/Rec")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QByteArray original;
};

} // namespace

TEST(ShrinkOptions, CodecsOnlyWhereTheEncoderIsThere)
{
    const QByteArray listing = "Encoders:\n V..... = Video\n ------\n"
                               " V....D libx264              libx264 H.264\n"
                               " V....D libaom-av1           libaom AV1\n"
                               " A..... libx265              not a video line\n";
    // Only the libx264 line yields a codec. The A-flagged line is skipped even though its name
    // looks like an encoder.
    const QList<ShrinkCodec> codecs = AvailableShrinkCodecs(listing);
    ASSERT_EQ(codecs.size(), 1);
    EXPECT_EQ(codecs[0].caption, "H.264");
}

TEST(ShrinkOptions, LengthsAndNames)
{
    const struct
    {
        double original, shrunk;
        bool matches;
    } lengths[] = {
        {60, 60.9, true}, {60, 61.1, false}, {3600, 3607, true}, {3600, 3608, false}, {10, -1, false}};
    for (const auto& c : lengths)
        EXPECT_EQ(ShrinkLengthMatches(c.original, c.shrunk), c.matches) << c.original << " " << c.shrunk;
    EXPECT_EQ(ShrunkName("ニュース01.mpg"), "ニュース01.mkv");
    // Only the last extension is replaced. A name with no extension gets ".mkv" appended, and a
    // name that is already .mkv, in any case, gets a suffix so that it does not overwrite itself.
    EXPECT_EQ(ShrunkName("a.b.m2p"), "a.b.mkv");
    EXPECT_EQ(ShrunkName("noext"), "noext.mkv");
    EXPECT_EQ(ShrunkName("done.MKV"), "done-圧縮.mkv");
}

TEST_F(ShrinkJobTest, ShrinksKeepingOrDeletingTheOriginalAndTheFactsFollow)
{
    // The same recording flow runs twice, once keeping and once deleting the original, under
    // different names so that the two runs do not collide.
    for (const bool deleteOriginal : {false, true}) {
        const QString name = deleteOriginal ? "gone01.mpg" : "kept01.mpg";
        const QString mkv = deleteOriginal ? "gone01.mkv" : "kept01.mkv";
        ASSERT_TRUE(Listed(name));
        const QString before = Line(name);
        ShrinkOptions options;
        options.speed = 0;
        options.deleteOriginal = deleteOriginal;
        auto job = NewJob(name, options);
        const ShrinkJob::Result r = Run(*job);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.finalPath, "D:\\Rec\\" + mkv);
        EXPECT_EQ(r.originalDeleted, deleteOriginal);
        // sourceBytes is the size of the recording as Listed made it.
        EXPECT_EQ(r.sourceBytes, original.size());
        EXPECT_EQ(r.newBytes, QFileInfo(dir.filePath("d/Rec/" + mkv)).size());

        const ShrinkProbe shrunk = Probe(dir.filePath("d/Rec/" + mkv));
        // The shrunk file keeps the 2 s length within 0.2 s and has two audio streams and one
        // video stream.
        EXPECT_NEAR(shrunk.seconds, 2.0, 0.2);
        EXPECT_EQ(shrunk.audioStreams, 2);
        EXPECT_EQ(shrunk.videoStreams, 1);
        EXPECT_EQ(QFile::exists(dir.filePath("d/Rec/" + name)), !deleteOriginal);
        if (!deleteOriginal) {
            EXPECT_EQ(dir.read("d/Rec/" + name), original);
        }

        // The length, channel and mark are the new file's, saved, and a refresh keeps them.
        const QString after = Line(mkv);
        EXPECT_TRUE(after.contains(StatusPlayed) && after.contains("ＮＨＫ総合")) << after.toStdString();
        // The original's line goes away only when the original was deleted. When it is kept, its
        // line stays byte for byte as before.
        EXPECT_EQ(Line(name).isEmpty(), deleteOriginal);
        if (!deleteOriginal) {
            EXPECT_EQ(Line(name), before);
        }
        // The new name reaches the saved preferences file, not only the catalogue in memory.
        EXPECT_TRUE(dir.read("Tolmaris.ini").contains(mkv.toUtf8()));
        // The rescan from disk must keep the carried facts. The new entry has to be listed, not
        // missing, and still carry the mark and the channel.
        cat.UpdateAll(true);
        bool listed = false;
        for (int k = 0; k < cat.Records.Count(); ++k)
            if (const VideoRec& rec = cat.Records.Items.at(k);
                rec.FileName == mkv && cat.Records.Listed(k) && !rec.Missing) {
                listed = true;
                EXPECT_EQ(rec.Status, StatusPlayed);
                EXPECT_EQ(rec.Channel, "[011]ＮＨＫ総合");
            }
        EXPECT_TRUE(listed) << "the new file is listed under its facts";
    }
    // After both runs, no temporary file of the job remains in the recordings folder.
    EXPECT_FALSE(RecEntries().join(' ').contains("tolmaris-part"));
}

TEST_F(ShrinkJobTest, ACancelAKillOrTheJobsEndLeaveTheOriginalAndNoPartialFile)
{
    enum Stop
    {
        Cancel,
        Kill,
        Hang,
        End
    };
    for (const Stop stop : {Cancel, Kill, Hang, End}) {
        // Each stop gets its own source name. Each source is removed at the end of its turn, so
        // RecEntries only ever sees the file of the current turn.
        const QString name = QString("stop%1.mpg").arg(int(stop));
        ASSERT_TRUE(Listed(name, 3));
        const QString line = Line(name);
        const QByteArray ini = dir.read("Tolmaris.ini");
        ShrinkOptions options;
        options.speed = 3; // slow enough to be stopped part-way
        auto job = NewJob(name, options);
        // ffmpeg reports progress twice a second.
        if (stop == Hang) job->silentEncoderMs = 3000;
        QString temp;
        const ShrinkJob::Result r = Run(*job, [&] {
            temp = job->TempHostPath();
            EXPECT_TRUE(QFile::exists(temp));
            // At the first report the encoder is already running at nice 19. ioprio_get with who =
            // 1 (a process) returns the class in the bits from 13 up, and 3 is the idle class.
            EXPECT_EQ(NiceOf(job->EncoderPid()), 19);
            EXPECT_EQ(::syscall(SYS_ioprio_get, 1, pid_t(job->EncoderPid())) >> 13, 3) << "the idle class";
            if (stop == Cancel) job->Cancel();
            if (stop == Kill) ::kill(pid_t(job->EncoderPid()), SIGKILL);
            if (stop == Hang) ::kill(pid_t(job->EncoderPid()), SIGSTOP);
            // The End case destroys the job while it is encoding. No Finished will come, so the
            // loop is quit here and r keeps its "did not end" error.
            if (stop == End) {
                job.reset();
                QCoreApplication::quit();
            }
        });
        if (stop != End) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.cancelled, stop == Cancel);
            // This array is indexed by the enum value: Cancel = 0, Kill = 1, Hang = 2. Each way of
            // stopping has its own message.
            const char* const said[] = {"中止しました。", "エンコーダーが異常終了しました。",
                                        "エンコーダーが応答しなくなりました。"};
            EXPECT_EQ(r.error, QString::fromUtf8(said[stop]));
        }
        EXPECT_FALSE(temp.isEmpty());
        EXPECT_FALSE(QFile::exists(temp)) << int(stop);
        // Only the source remains afterwards: no temporary file and no .mkv. The preferences file
        // is also unchanged byte for byte.
        EXPECT_EQ(RecEntries(), QStringList{name}) << RecEntries().join(' ').toStdString();
        EXPECT_EQ(dir.read("d/Rec/" + name), original);
        EXPECT_EQ(Line(name), line);
        EXPECT_EQ(dir.read("Tolmaris.ini"), ini);
        // Removes this turn's source so that the next turn's RecEntries lists only its own file.
        QFile::remove(dir.filePath("d/Rec/" + name));
    }
}

TEST_F(ShrinkJobTest, AFullDiskLeavesTheOriginalAndNoPartialFile)
{
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QByteArray folder = QFile::encodeName(dir.filePath("d/Rec"));
    // A 4 MiB tmpfs is mounted over d/Rec only, so the preferences file in the folder above still
    // has room to be written.
    if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    // The result is kept rather than asserted here, so that the unmount below always runs, even
    // when making the recording fails.
    const bool made = Listed("full.mpg");
    // What is left after the recording: too little for its shrunk copy.
    QFile filler(dir.filePath("d/Rec/.filler"));
    if (made && filler.open(QIODevice::WriteOnly)) {
        const QByteArray block(4096, 'f');
        // Writes 4 KiB blocks until a write or a flush falls short, which means the tmpfs is full.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        // Shrinking the filler by 32 KiB frees exactly that much room for the job.
        filler.resize(filler.size() - 32 * 1024);
    }
    const QString line = Line("full.mpg");
    ShrinkOptions options;
    options.speed = 0;
    options.deleteOriginal = true;
    auto job = NewJob("full.mpg", options);
    // The job runs only when the setup succeeded. Otherwise r is a default Result.
    const ShrinkJob::Result r = made ? Run(*job) : ShrinkJob::Result();
    const QStringList left = RecEntries();
    const QByteArray kept = dir.read("d/Rec/full.mpg");
    ::umount(folder.constData());
    ASSERT_TRUE(made);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("No space left")) << r.error.toStdString();
    // Even with deleteOriginal set, a failed encode leaves the original and the filler and nothing
    // else.
    EXPECT_EQ(left, (QStringList{".filler", "full.mpg"}));
    EXPECT_EQ(kept, original);
    EXPECT_EQ(Line("full.mpg"), line);
}

TEST_F(ShrinkJobTest, OddNamesShrinkAsTheyRename)
{
    const QString names[] = {
        QStringLiteral("it's 「特集」 & more.mpg"), QStringLiteral("Ünïcödé ẞ 🎬 한국어.mpg"),
        QString(80, QChar(0x3042)) + QStringLiteral(".mpg"), // 240 bytes of name
    };
    for (const QString& name : names) {
        ASSERT_TRUE(Listed(name)) << name.toStdString();
        ShrinkOptions options;
        options.speed = 0;
        options.deleteOriginal = true;
        auto job = NewJob(name, options);
        const ShrinkJob::Result r = Run(*job);
        // The expected output name is computed the same way the job names its output.
        const QString mkv = ShrunkName(name);
        EXPECT_TRUE(r.ok) << name.toStdString() << ": " << r.error.toStdString();
        EXPECT_EQ(RecEntries(), QStringList{mkv});
        EXPECT_TRUE(Line(mkv).contains(StatusPlayed)) << mkv.toStdString();
        EXPECT_TRUE(Line(name).isEmpty());
        // The shrunk file is removed so that the next name's RecEntries holds only its own result.
        QFile::remove(dir.filePath("d/Rec/" + mkv));
    }
}

TEST_F(ShrinkJobTest, TheQueueRunsOneJobAtATimeAndOffersWhatWasLeftAgain)
{
    ASSERT_TRUE(Listed("q1.mpg"));
    ASSERT_TRUE(Listed("q2.mpg"));
    ASSERT_TRUE(Listed("q3.mpg"));
    const QString list = dir.filePath("TolmarisShrink.txt");
    QCoreApplication& app = *QCoreApplication::instance();
    ShrinkOptions fast;
    fast.speed = 0;
    fast.deleteOriginal = true;
    {
        // The program ends with q1 running and q2 waiting; q3 was cancelled.
        ShrinkQueue queue(list);
        const int first = queue.Add("D:\\Rec\\q1.mpg", fast);
        queue.Add("D:\\Rec\\q2.mpg", fast);
        const int third = queue.Add("D:\\Rec\\q3.mpg", fast);
        // Adding a path that differs only in letter case returns the existing row's id instead of
        // queueing the file again.
        EXPECT_EQ(queue.Add("D:\\Rec\\Q1.MPG", fast), first) << "queued once";
        queue.Cancel(third);
        EXPECT_EQ(queue.Row(first)->state, ShrinkRow::State::Running);
        EXPECT_EQ(queue.Row(third)->state, ShrinkRow::State::Cancelled);
        const QByteArray saved = dir.read("TolmarisShrink.txt");
        // The saved list holds one line per row still to do: q1 running and q2 waiting. The
        // cancelled q3 is not saved. Each line starts with the source path and the codec key,
        // separated by tabs.
        EXPECT_EQ(saved.count('\n'), 2);
        EXPECT_TRUE(saved.contains("D:\\Rec\\q2.mpg\th264\t1\t1\t1\t0")) << saved.constData();
        queue.SetHeld(true);
    }
    EXPECT_EQ(RecEntries(), (QStringList{"q1.mpg", "q2.mpg", "q3.mpg"}));

    ShrinkQueue queue(list);
    queue.Committed = [this](const ShrinkRow& row, const QString& newPath, qint64 bytes) {
        ShrinkFacts::Carry(cat, "D:\\Rec", FileNamePart(row.source), FileNamePart(newPath), bytes,
                           row.options.deleteOriginal);
    };
    // The second queue reads the same list. It restores both rows held, so they are offered but
    // not started until SetHeld(false).
    EXPECT_EQ(queue.Restore(), 2);
    EXPECT_TRUE(queue.Held());
    EXPECT_FALSE(queue.Busy()) << "offered, not started";
    int running = 0;
    int most = 0;
    int ended = 0;
    // Counts the running rows after every change. most keeps the highest count, which must stay 1.
    QObject::connect(&queue, &ShrinkQueue::RowChanged, &app, [&] {
        running = 0;
        for (const ShrinkRow& row : queue.Rows())
            running += row.state == ShrinkRow::State::Running ? 1 : 0;
        most = std::max(most, running);
    });
    QObject::connect(&queue, &ShrinkQueue::RowEnded, &app, [&] {
        if (++ended == 2) app.quit();
    });
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    queue.SetHeld(false);
    app.exec();
    ASSERT_EQ(ended, 2);
    EXPECT_EQ(most, 1);
    for (const ShrinkRow& row : queue.Rows())
        EXPECT_EQ(row.state, ShrinkRow::State::Done) << row.error.toStdString();
    EXPECT_EQ(RecEntries(), (QStringList{"q1.mkv", "q2.mkv", "q3.mpg"}));
    // Each source is counted at original's size, which is the bytes of q3, the recording made
    // last. Both .mkv sizes are subtracted from that.
    EXPECT_EQ(queue.SavedBytes(), 2 * original.size() - QFileInfo(dir.filePath("d/Rec/q1.mkv")).size() -
                                      QFileInfo(dir.filePath("d/Rec/q2.mkv")).size());
    // Once no row is left to do, the list file is removed rather than left empty.
    EXPECT_FALSE(QFile::exists(list)) << "nothing left to offer";
    EXPECT_TRUE(Line("q2.mkv").contains(StatusPlayed));
}

TEST_F(ShrinkJobTest, APausedEncoderWaitsAndThenFinishes)
{
    ASSERT_TRUE(Listed("pause.mpg", 3));
    ShrinkOptions options;
    options.speed = 3;
    auto job = NewJob("pause.mpg", options);
    int reports = 0;
    int whilePaused = -1;
    // Counts every progress report, independently of Run's first-report callback.
    QObject::connect(job.get(), &ShrinkJob::Progress, job.get(), [&] { ++reports; });
    const ShrinkJob::Result r = Run(*job, [&] {
        EXPECT_TRUE(job->Pause(true));
        EXPECT_TRUE(job->Paused());
        QTimer::singleShot(200, job.get(), [&] {
            // After 200 ms the encoder process is in state 'T', which means stopped. The report
            // count is taken then as the baseline for the pause.
            EXPECT_EQ(StateOf(job->EncoderPid()), 'T');
            whilePaused = reports;
        });
        QTimer::singleShot(1200, job.get(), [&] {
            // A second later no further report has arrived. The encoder is then resumed, and the
            // job must still finish successfully with more reports.
            EXPECT_EQ(reports, whilePaused) << "no progress while held";
            EXPECT_TRUE(job->Pause(false));
        });
    });
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_GT(reports, whilePaused);
}
