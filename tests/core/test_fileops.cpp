// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/safewrite.h"

#include "testdir.h"

#ifdef HOLDFS
#include "holdmount.h"
#endif

#include <cerrno>
#include <cstdio>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

class FileOps : public ::testing::Test
{
  protected:
    void SetUp() override { platform::SetDriveMap({{QStringLiteral("D:"), dir.path()}}); }
    void TearDown() override { platform::SetDriveMap({}); }
    TestDir dir;
};

TEST_F(FileOps, RenameNeverReplacesAndKeepsBothFiles)
{
    dir.createFile(QStringLiteral("Video/abc.mpg"), "source");
    dir.createFile(QStringLiteral("Video/def.mpg"), "target");
    // The target exists, so the rename returns EEXIST and both files keep their bytes.
    EXPECT_EQ(
        platform::RenameNoReplace(QStringLiteral("D:\\Video\\abc.mpg"), QStringLiteral("D:\\Video\\def.mpg")),
        EEXIST);
    EXPECT_EQ(dir.read(QStringLiteral("Video/abc.mpg")), "source");
    EXPECT_EQ(dir.read(QStringLiteral("Video/def.mpg")), "target");

    // "VIDEO" and "video" both resolve to the existing "Video" folder, and the file arrives there
    // as ghi.mpg.
    EXPECT_EQ(
        platform::RenameNoReplace(QStringLiteral("D:\\VIDEO\\abc.mpg"), QStringLiteral("D:\\video\\ghi.mpg")),
        0);
    EXPECT_EQ(dir.read(QStringLiteral("Video/ghi.mpg")), "source");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Video/abc.mpg"))));
}

TEST_F(FileOps, CaseOnlyRenameKeepsTheWrittenName)
{
    dir.createFile(QStringLiteral("Video/abc.mpg"), "x");
    // The folder takes its existing spelling, while the new last component keeps the case as
    // written.
    EXPECT_EQ(platform::ToHostNew(QStringLiteral("D:\\Video\\ABC.mpg")),
              dir.filePath(QStringLiteral("Video/ABC.mpg")));
    // A rename that changes only case on the same file succeeds and leaves the new spelling on
    // disk.
    EXPECT_EQ(
        platform::RenameNoReplace(QStringLiteral("D:\\Video\\abc.mpg"), QStringLiteral("D:\\Video\\ABC.mpg")),
        0);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Video/ABC.mpg"))));

    // Where the other spelling is another file, it stays.
    dir.createFile(QStringLiteral("Video/abc.mpg"), "y");
    // Now abc.mpg and ABC.mpg are two distinct files, so the rename must refuse.
    EXPECT_EQ(
        platform::RenameNoReplace(QStringLiteral("D:\\Video\\abc.mpg"), QStringLiteral("D:\\Video\\ABC.mpg")),
        EEXIST);
    EXPECT_EQ(dir.read(QStringLiteral("Video/ABC.mpg")), "x");
    EXPECT_EQ(dir.read(QStringLiteral("Video/abc.mpg")), "y");
}

TEST_F(FileOps, SameFileThroughTwoSpellingsAndMissingSource)
{
    dir.createFile(QStringLiteral("Video/abc.mpg"), "x");
    // Spellings that differ in case match the same file, and a trailing separator on a folder is
    // ignored.
    EXPECT_TRUE(
        platform::IsSameFile(QStringLiteral("D:\\Video\\abc.mpg"), QStringLiteral("D:\\VIDEO\\ABC.MPG")));
    EXPECT_TRUE(platform::IsSameFile(QStringLiteral("D:\\Video"), QStringLiteral("D:\\video\\")));
    EXPECT_FALSE(
        platform::IsSameFile(QStringLiteral("D:\\Video\\abc.mpg"), QStringLiteral("D:\\Video\\none.mpg")));
    // A missing source gives ENOENT. Deleting twice gives 0, then ENOENT.
    EXPECT_EQ(
        platform::RenameNoReplace(QStringLiteral("D:\\Video\\none.mpg"), QStringLiteral("D:\\Video\\x.mpg")),
        ENOENT);
    EXPECT_EQ(platform::DeleteFile(QStringLiteral("D:\\Video\\abc.mpg")), 0);
    EXPECT_EQ(platform::DeleteFile(QStringLiteral("D:\\Video\\abc.mpg")), ENOENT);
}

TEST_F(FileOps, DeleteAndRenameNeverTakeAnotherSpellingOfAGoneFile)
{
    // "Show.mpg" was listed and is gone; "show.mpg" is another recording.
    dir.createFile(QStringLiteral("Video/show.mpg"), "other");
    // Show.mpg exists only under another case, as show.mpg. Both calls must answer ENOENT and
    // leave show.mpg untouched.
    EXPECT_EQ(platform::DeleteFile(QStringLiteral("D:\\VIDEO\\Show.mpg")), ENOENT);
    EXPECT_EQ(
        platform::RenameNoReplace(QStringLiteral("D:\\Video\\Show.mpg"), QStringLiteral("D:\\Video\\x.mpg")),
        ENOENT);
    EXPECT_EQ(dir.read(QStringLiteral("Video/show.mpg")), "other");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Video/x.mpg"))));
}

#ifdef HOLDFS
// smbnetfs and GVfs answer a no-replace rename with EINVAL and a hard link with EPERM; a plain
// rename, which replaces, is all they have.
TEST(FileOpsOnShare, RenameWithoutNoReplaceOrLinksStillNeverReplaces)
{
    TestDir dir;
    // The test is skipped when the mount cannot be set up.
    HoldMount share(dir, QStringLiteral(HOLDFS), {QStringLiteral("--plain-renames")});
    if (!share.Error().isEmpty()) GTEST_SKIP() << share.Error().toStdString();
    const QString mnt = dir.filePath(QStringLiteral("mnt"));
    const auto at = [&](const char* name) { return mnt + u'/' + QString::fromUtf8(name); };
    const auto bytes = [](const QString& host) { return QFile::encodeName(host); };
    dir.createFile(QStringLiteral("back/a.mpg"), "source");
    dir.createFile(QStringLiteral("back/taken.mpg"), "other");

    // These checks confirm the mount really refuses RENAME_NOREPLACE and links, so the checks
    // below exercise the plain-rename path.
    ASSERT_NE(::renameat2(AT_FDCWD, bytes(at("a.mpg")).constData(), AT_FDCWD, bytes(at("b.mpg")).constData(),
                          RENAME_NOREPLACE),
              0);
    ASSERT_EQ(errno, EINVAL);
    ASSERT_NE(::link(bytes(at("a.mpg")).constData(), bytes(at("b.mpg")).constData()), 0);
    ASSERT_EQ(errno, EPERM);

    // Even with only a replacing rename available, an existing target is refused and both files
    // keep their bytes.
    EXPECT_EQ(platform::RenameNoReplaceHost(at("a.mpg"), at("taken.mpg")), EEXIST);
    EXPECT_EQ(dir.read(QStringLiteral("back/a.mpg")), "source");
    EXPECT_EQ(dir.read(QStringLiteral("back/taken.mpg")), "other");

    // The end of a copy: the hidden temporary file takes its real name.
    EXPECT_EQ(platform::RenameNoReplaceHost(at("a.mpg"), at(".b.mpg.part")), 0);
    EXPECT_EQ(platform::RenameNoReplaceHost(at(".b.mpg.part"), at("録画 b.mpg")), 0);
    EXPECT_EQ(dir.read(QStringLiteral("back/録画 b.mpg")), "source");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("back/a.mpg"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("back/.b.mpg.part"))));

    dir.mkdir(QStringLiteral("back/Video"));
    dir.createFile(QStringLiteral("back/Archive/kept.mpg"), "kept");
    // A folder is never renamed onto an existing folder, and Archive keeps its contents.
    EXPECT_EQ(platform::RenameNoReplaceHost(at("Video"), at("Archive")), EEXIST);
    EXPECT_EQ(platform::RenameNoReplaceHost(at("Video"), at("Old")), 0);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("back/Old"))).isDir());
    EXPECT_EQ(dir.read(QStringLiteral("back/Archive/kept.mpg")), "kept");

    // Another program takes the name after the last look and before the rename: its file stays.
    share.Hold(QStringLiteral("create under=/raced.mpg"));
    int raced = -1;
    std::thread renaming([&] { raced = platform::RenameNoReplaceHost(at("録画 b.mpg"), at("raced.mpg")); });
    const bool held =
        QTest::qWaitFor([&] { return QFile::exists(share.Control() + QStringLiteral(".held")); }, 10000);
    dir.createFile(QStringLiteral("back/raced.mpg"), "theirs");
    share.Release();
    renaming.join();
    // Checked only after join, so the thread is always joined even if the hold never happened.
    ASSERT_TRUE(held);
    EXPECT_EQ(raced, EEXIST);
    EXPECT_EQ(dir.read(QStringLiteral("back/raced.mpg")), "theirs");
    EXPECT_EQ(dir.read(QStringLiteral("back/録画 b.mpg")), "source");
}
#endif

TEST(SafeWrite, AFileThatAlreadyHoldsTheBytesIsLeftAlone)
{
    TestDir dir;
    const QString path = dir.createFile("data.ini", "same bytes\r\n");
    // Gives 0 when stat fails.
    auto inode = [&] {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    // An empty string means no error. The inode is unchanged, so a file that already holds the
    // bytes was not rewritten.
    EXPECT_EQ(platform::ReplaceFile(path, "same bytes\r\n"), QString());
    EXPECT_EQ(inode(), before);
    // Same size, other bytes; then a longer text: each is written as a new file.
    EXPECT_EQ(platform::ReplaceFile(path, "SAME BYTES\r\n"), QString());
    EXPECT_NE(inode(), before);
    EXPECT_EQ(dir.read("data.ini"), "SAME BYTES\r\n");
    EXPECT_EQ(platform::ReplaceFile(path, "SAME BYTES\r\nmore\r\n"), QString());
    EXPECT_EQ(dir.read("data.ini"), "SAME BYTES\r\nmore\r\n");
    // Only data.ini remains, including hidden files, so no temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(SafeWrite, ContentGivenInPiecesIsComparedAndWrittenWhole)
{
    TestDir dir;
    // Three pieces, each bigger than one read of the comparison.
    QByteArray whole;
    // 210000 bytes cycling through a to z.
    for (int i = 0; i < 3 * 70000; ++i)
        whole.append(char('a' + i % 26));
    const QString path = dir.createFile("data.ini", whole);
    auto inode = [&] {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    // Feeds the sink 70000-byte slices and stops early if put returns false. For 210000 bytes that
    // is three slices; for 209999 bytes the last slice is 69999.
    auto pieces = [](QByteArray bytes) {
        return [bytes](const platform::PieceSink& put) {
            for (qsizetype at = 0; at < bytes.size(); at += 70000)
                if (!put(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(70000, bytes.size() - at))))
                    return;
        };
    };
    const ino_t before = inode();
    EXPECT_EQ(platform::ReplaceFile(path, pieces(whole)), QString());
    EXPECT_EQ(inode(), before);

    QByteArray lastByte = whole;
    lastByte.back() = '!';
    // The last byte changed, one byte shorter, one byte longer, and empty. For the empty case put
    // is never called.
    const QList<QByteArray> others = {lastByte, whole.left(whole.size() - 1), whole + "z", QByteArray()};
    for (const QByteArray& other : others) {
        EXPECT_EQ(platform::ReplaceFile(path, pieces(other)), QString()) << other.size();
        EXPECT_EQ(dir.read("data.ini"), other) << other.size();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// In a folder closed to new files the data file is written over itself. A write that ends
// part-way (here: the content runs short on the last pass, as a disk failing would leave it)
// must leave the whole new content somewhere, and say where.
TEST(SafeWrite, AWriteOverTheOnlyCopyThatFailsPartWayLeavesACompleteCopyElsewhere)
{
    TestDir dir;
    const QString home = dir.mkdir("home");
    const QString cache = dir.mkdir("cache");
    const QString path = dir.createFile("home/data.ini", "old content\r\n");
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    ::chmod(QFile::encodeName(cache).constData(), 0777);
    ::chmod(QFile::encodeName(path).constData(), 0666);
    ::chmod(QFile::encodeName(home).constData(), 0555);
    const QByteArray whole(5000, 'n');
    // The child can drop root so the read-only home folder is enforced, and its environment change
    // stays out of the parent.
    const pid_t pid = fork();
    if (pid == 0) {
        // Uses uid and gid 65534 when running as root. Exit code 99 means the switch failed, which
        // the parent's status check catches.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        // The kept copy is expected under this cache folder, in tolmaris.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        int calls = 0;
        // Asked to compare, to count, to copy aside, then to write: the last pass breaks off.
        const QString error = platform::ReplaceFile(path, [&](const platform::PieceSink& put) {
            ++calls;
            put(calls >= 4 ? QByteArrayView(whole).first(1000) : QByteArrayView(whole));
        });
        // The error text is passed to the parent through a file, since the child's memory is
        // separate.
        QFile out(cache + "/error.txt");
        out.open(QIODevice::WriteOnly);
        out.write(error.toUtf8());
        out.close();
        // _exit skips exit handlers and static destructors inherited from the parent.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The child must exit normally with 0; 99 would mean it could not drop privileges.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::chmod(QFile::encodeName(home).constData(), 0777);
    const QString error = QString::fromUtf8(dir.read("cache/error.txt"));
    // Exactly one kept file must hold all 5000 bytes, the error text must name its path, and home
    // must hold only data.ini.
    const QStringList kept = QDir(cache + "/tolmaris").entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(kept.size(), 1) << error.toStdString();
    EXPECT_EQ(dir.read("cache/tolmaris/" + kept.first()), whole);
    EXPECT_TRUE(error.contains(cache + "/tolmaris/" + kept.first())) << error.toStdString();
    EXPECT_EQ(QDir(home).entryList(QDir::Files | QDir::Hidden), QStringList{"data.ini"});
}
