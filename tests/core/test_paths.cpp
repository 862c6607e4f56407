// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/listingcache.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "stallgate.h"
#include "testdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <ostream>
#include <thread>

#include <QElapsedTimer>
#include <QMap>

#include <sys/stat.h>
#include <unistd.h>

// Google Test uses this overload to print QString values as quoted text in failure messages.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class PathsTest : public ::testing::Test
{
  protected:
    // The map is spelled loosely: a lowercase key with a backslash, and E:'s folder with a
    // trailing slash. So every test also depends on SetDriveMap accepting both forms. archive lies
    // inside recorder, giving two drives whose folders nest.
    void SetUp() override
    {
        m_recorder = m_dir.mkdir("recorder");
        m_archive = m_dir.mkdir("recorder/archive");
        platform::SetDriveMap({{"d:\\", m_recorder}, {"E:", m_archive + "/"}});
    }
    // Clearing the map returns later tests to the default, where Z: alone stands for the root.
    void TearDown() override { platform::SetDriveMap({}); }

    TestDir m_dir;
    QString m_recorder, m_archive;
};

TEST_F(PathsTest, WindowsPathsResolveOntoHostFolders)
{
    m_dir.createFile("recorder/Video/abc.mpg", "x");
    m_dir.createFile("recorder/Video/Sub/x.m2p", "x");
    const QString video = m_recorder + "/Video";
    struct Case
    {
        QString windows;
        QString host;
    };
    // Lookups ignore case and return each part as spelled on disk. Parts not found are kept as
    // typed. ".." never climbs above the drive's folder, and "." is dropped. Unmapped letters,
    // server paths, relative and empty paths, and any path holding a NUL give "". A path already
    // starting with / passes through unchanged.
    const Case cases[] = {
        {"D:\\VIDEO\\ABC.MPG", video + "/abc.mpg"},
        {"d:\\Video\\abc.mpg", video + "/abc.mpg"},
        {"D:/video/sub\\X.M2P", video + "/Sub/x.m2p"},
        {"D:\\VIDEO\\New\\Made.mpg", video + "/New/Made.mpg"}, // missing parts kept as written
        {"D:\\", m_recorder},
        {"D:", m_recorder},
        {"D:\\..\\..\\etc\\passwd", m_recorder + "/etc/passwd"}, // never above the drive's folder
        {"D:\\Video\\.\\abc.mpg", video + "/abc.mpg"},
        {"E:\\x", m_archive + "/x"},
        {"Z:\\tmp", "/tmp"}, // Z: stays the root when the map does not name it
        {"C:\\Windows", ""},
        {"\\\\server\\share\\a.mpg", ""},
        {"a.mpg", ""},
        {"", ""},
        {"/already/host", "/already/host"},
        {QString("D:\\a") + QChar(0) + "b", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ToHost(c.windows), c.host) << c.windows.toStdString();

    // When two entries differ only in case, the exact spelling wins, else the first by name.
    m_dir.createFile("recorder/Video/ABC.mpg", "y");
    // The two entries now differ only in case. "ABC.mpg" is spelled exactly and picks itself.
    EXPECT_EQ(platform::ToHost("D:\\Video\\ABC.mpg"), video + "/ABC.mpg");
    // "abc.MPG" matches neither spelling exactly, so the first by name wins. "ABC.mpg" sorts
    // before "abc.mpg" because uppercase letters have lower code points.
    EXPECT_EQ(platform::ToHost("D:\\Video\\abc.MPG"), video + "/ABC.mpg");

    // Folder listings kept for case-insensitive lookups follow later changes.
    EXPECT_EQ(platform::ToHost("D:\\VIDEO\\LATE.MPG"), video + "/LATE.MPG");
    m_dir.createFile("recorder/Video/late.mpg", "z");
    // The lookup finds late.mpg as soon as it exists, so the listing kept from the lookup before
    // is not reused stale. After removal, the lookup falls back to the typed spelling.
    EXPECT_EQ(platform::ToHost("D:\\VIDEO\\LATE.MPG"), video + "/late.mpg");
    QFile::remove(video + "/late.mpg");
    EXPECT_EQ(platform::ToHost("D:\\VIDEO\\LATE.MPG"), video + "/LATE.MPG");
}

TEST_F(PathsTest, HostPathsMapBackByTheLongestDrive)
{
    struct Case
    {
        QString host;
        QString windows;
    };
    // archive sits inside recorder, so its paths must go to E:, the longest matching folder, not
    // D:\archive. m_recorder + "x" shares only text with recorder, not a folder boundary, so it
    // maps through Z:.
    const Case cases[] = {
        {m_recorder + "/Video/a.mpg", "D:\\Video\\a.mpg"},
        {m_recorder, "D:\\"},
        {m_recorder + "/", "D:\\"},
        {m_archive + "/2005/b.mpg", "E:\\2005\\b.mpg"},
        {m_recorder + "x/y", "Z:" + QString(m_recorder + "x/y").replace('/', '\\')},
        {"/", "Z:\\"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ToWindows(c.host), c.windows) << c.host.toStdString();

    EXPECT_EQ(platform::LogicalDrives(), QStringList({"D:\\", "E:\\"}));
    EXPECT_EQ(platform::DriveDisplayName("D:\\"), "recorder (D:)");
    EXPECT_EQ(platform::DriveDisplayName("e:"), "archive (E:)");
    EXPECT_EQ(platform::DriveDisplayName("Q:"), "");

    // Once Z: names a folder, the root is reached by no drive, so "/etc" has no Windows form.
    platform::SetDriveMap({{"Z:", m_recorder}});
    EXPECT_EQ(platform::ToWindows("/etc"), "");
    EXPECT_EQ(platform::ToHost("Z:\\etc"), m_recorder + "/etc");

    // An empty map brings back Z: as the root and the only drive, named by "/".
    platform::SetDriveMap({});
    EXPECT_EQ(platform::LogicalDrives(), QStringList({"Z:\\"}));
    EXPECT_EQ(platform::DriveDisplayName("Z:\\"), "/ (Z:)");
    EXPECT_EQ(platform::ToWindows(m_recorder + "/a"), "Z:" + QString(m_recorder + "/a").replace('/', '\\'));

    // TOLMARIS_HOME overrides the program folder. It is unset afterwards so later tests see no
    // override.
    qputenv("TOLMARIS_HOME", m_recorder.toUtf8());
    EXPECT_EQ(platform::ProgramFolderHost(), m_recorder);
    EXPECT_EQ(platform::ProgramFolder(), "Z:" + QString(m_recorder).replace('/', '\\'));
    qunsetenv("TOLMARIS_HOME");
}

TEST_F(PathsTest, ListingStatAndSpace)
{
    m_dir.createFile("recorder/Video/a.MPG", "12345");
    m_dir.createFile("recorder/Video/b.mpg");
    m_dir.createFile("recorder/Video/c.m2p");
    m_dir.createFile("recorder/Video/.hidden.mpg");
    m_dir.createFile("recorder/Video/noext");
    m_dir.mkdir("recorder/Video/folder.mpg");
    m_dir.mkdir("recorder/Video/.trash");

    // The extension match ignores case, so a.MPG is listed. Hidden files and folders named like
    // streams are left out. "*" also lists files with no extension, and a trailing backslash on
    // the folder is accepted.
    QStringList mpg = platform::ListFiles("D:\\video", "mpg");
    mpg.sort();
    EXPECT_EQ(mpg, QStringList({"a.MPG", "b.mpg"}));
    QStringList all = platform::ListFiles("D:\\Video\\", "*");
    all.sort();
    EXPECT_EQ(all, QStringList({"a.MPG", "b.mpg", "c.m2p", "noext"}));
    // The hidden .trash folder is left out, as hidden files are.
    EXPECT_EQ(platform::ListFolders("D:\\Video"), QStringList({"folder.mpg"}));
    EXPECT_TRUE(platform::ListFiles("D:\\None", "mpg").isEmpty());
    EXPECT_TRUE(platform::ListFiles("\\\\srv\\x", "mpg").isEmpty());

    // Stat resolves the path ignoring case, like ToHost, and reports creation in local time.
    const platform::FileStat st = platform::Stat("D:\\VIDEO\\A.mpg");
    EXPECT_TRUE(st.exists);
    EXPECT_FALSE(st.isDir);
    EXPECT_EQ(st.size, 5);
    EXPECT_TRUE(st.creation.isValid());
    EXPECT_EQ(st.creation.timeSpec(), Qt::LocalTime);
    EXPECT_TRUE(platform::Stat("D:\\Video\\.hidden.mpg").hidden);
    EXPECT_TRUE(platform::FileExists("D:\\Video\\b.mpg"));
    EXPECT_FALSE(platform::FileExists("D:\\Video"));
    EXPECT_TRUE(platform::FolderExists("D:\\Video"));
    EXPECT_FALSE(platform::FolderExists("D:\\Video\\b.mpg"));

    const QDateTime write(QDate(2001, 2, 3), QTime(4, 5, 6, 700));
    const QDateTime access(QDate(2002, 2, 3), QTime(4, 5, 6));
    // Creation is passed null while write and access times are set. The write time's 700 ms must
    // come back intact.
    ASSERT_TRUE(platform::SetTimes("D:\\Video\\b.mpg", QDateTime(), write, access));
    EXPECT_EQ(platform::Stat("D:\\Video\\b.mpg").lastWrite, write);
    EXPECT_EQ(platform::Stat("D:\\Video\\b.mpg").lastAccess, access);
    // A file that does not exist cannot take times, so the call reports false.
    EXPECT_FALSE(platform::SetTimes("D:\\Video\\none", QDateTime(), write, access));

    qint64 total = 0, free = 0;
    // Space is read through the drive's host folder. An unmapped letter such as Q: reports false.
    ASSERT_TRUE(platform::DiskSpace("D:\\", total, free));
    EXPECT_GT(total, 0);
    EXPECT_LE(free, total);
    EXPECT_FALSE(platform::DiskSpace("Q:\\", total, free));
}

TEST_F(PathsTest, FolderScanListsOnceWithOneStatEach)
{
    const QDateTime written(QDate(2024, 3, 4), QTime(5, 6, 7, 800));
    // The file is made with a set write time, so lastWriteMs can be compared to the millisecond.
    m_dir.createFile("recorder/Video/a.MPG", "12345", written);
    m_dir.createFile("recorder/Video/b.m2p", "1");
    m_dir.createFile("recorder/Video/c.txt", "1");
    m_dir.createFile("recorder/Video/.hidden.mpg");
    m_dir.createFile("recorder/Video/back\\slash.mpg");
    m_dir.mkdir("recorder/Video/folder.mpg");
    const QByteArray video = QFile::encodeName(m_recorder + "/Video/");
    ASSERT_EQ(::mkfifo((video + "pipe.mpg").constData(), 0600), 0);
    // One link points to a.MPG, and another points nowhere.
    ASSERT_EQ(::symlink("a.MPG", (video + "link.mpg").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", (video + "dangling.mpg").constData()), 0);

    platform::FolderFiles files;
    // Extensions are compared ignoring case on both sides, so "M2P" matches b.m2p and "mpg"
    // matches a.MPG. A regular file reached through a link is kept. The folder, FIFO, dangling
    // link, hidden file, .txt file and the name holding a backslash, which in Windows form would
    // read as a separator, are left out.
    ASSERT_TRUE(platform::ScanFolder("D:\\VIDEO", {"mpg", "M2P"}, files));
    QMap<QString, platform::FolderFile> byName;
    for (const platform::FolderFile& f : files)
        byName.insert(f.name.toString(), f);
    EXPECT_EQ(byName.keys(), QStringList({"a.MPG", "b.m2p", "link.mpg"}));
    const platform::FolderFile a = byName.value("a.MPG");
    EXPECT_TRUE(a.stated);
    EXPECT_TRUE(a.readable);
    EXPECT_EQ(a.size, 5);
    EXPECT_EQ(a.lastWriteMs, written.toMSecsSinceEpoch());
    EXPECT_NE(a.creationMs, 0);
    // The link reports its target's 5 bytes, so links are followed when stated.
    EXPECT_EQ(byName.value("link.mpg").size, 5);

    // A failed scan also clears files, instead of leaving the earlier results in place.
    EXPECT_FALSE(platform::ScanFolder("D:\\None", {"mpg"}, files));
    EXPECT_TRUE(files.isEmpty());
    // A file given where a folder is expected fails like an absent folder.
    EXPECT_FALSE(platform::ScanFolder("D:\\Video\\a.MPG", {"mpg"}, files));
    m_dir.mkdir("recorder/Empty");
    // An empty folder succeeds with an empty list, which tells "nothing found" apart from failure.
    EXPECT_TRUE(platform::ScanFolder("D:\\Empty", {"mpg"}, files));
    EXPECT_TRUE(files.isEmpty());
    // The plain listing leaves the same names out.
    EXPECT_FALSE(platform::ListFiles("D:\\Video", "mpg").contains("back\\slash.mpg"));
}

TEST_F(PathsTest, ListingCacheGivesAListingAgainOnlyWhileItsFolderIsUnchanged)
{
    m_dir.createFile("recorder/Video/a.mpg", "12345");
    m_dir.createFile("recorder/Video/b.mpg", "1");
    const QString video = m_recorder + "/Video/";
    platform::FolderIdentity identity;
    platform::FolderFiles files;
    platform::ScanHostFolder(video, {"mpg"}, files, &identity);
    // ScanHostFolder reports through identity whether the folder is on a local file system. Reuse
    // is only tested where it is.
    if (!identity.localFiles) GTEST_SKIP() << "the test folder is on a file system the cache does not trust";

    platform::FolderListingCache cache;
    auto sizes = [&] {
        QMap<QString, qint64> bySize;
        for (const platform::FolderFile& f : files)
            bySize.insert(f.name.toString(), f.size);
        return bySize;
    };
    // mayReuse false forces a fresh read even if the kept listing is still good.
    auto scan = [&](bool mayReuse) { return cache.Scan("D:\\Video", {"mpg"}, files, mayReuse); };
    ASSERT_TRUE(scan(true));
    // Reused counts scans answered from a kept listing. The first scan reads the folder, and the
    // second reuses it.
    EXPECT_EQ(cache.Reused(), 0);
    ASSERT_TRUE(scan(true));
    EXPECT_EQ(cache.Reused(), 1);
    EXPECT_EQ(sizes(), (QMap<QString, qint64>{{"a.mpg", 5}, {"b.mpg", 1}}));
    ASSERT_TRUE(scan(false)); // a forced search reads the folder whatever happened
    EXPECT_EQ(cache.Reused(), 1);

    const QByteArray host = QFile::encodeName(video);
    struct Change
    {
        const char* what;
        std::function<void()> make;
        QMap<QString, qint64> after;
    };
    // Each change must stop the next scan from reusing: a file grows, a time changes while size
    // stays, a file is made, renamed, deleted or truncated. The last change swaps the folder for a
    // new one at the same path.
    const Change changes[] = {
        {"a file grows",
         [&] {
             QFile f(video + "a.mpg");
             f.open(QIODevice::Append);
             f.write("678");
         },
         {{"a.mpg", 8}, {"b.mpg", 1}}},
        {"a date is set",
         [&] { platform::SetTimes("D:\\Video\\b.mpg", {}, QDateTime(QDate(2020, 1, 1), QTime(1, 0)), {}); },
         {{"a.mpg", 8}, {"b.mpg", 1}}},
        {"a file is made",
         [&] { m_dir.createFile("recorder/Video/c.mpg", "12"); },
         {{"a.mpg", 8}, {"b.mpg", 1}, {"c.mpg", 2}}},
        {"a file is renamed",
         [&] { ::rename(host + "c.mpg", host + "d.mpg"); },
         {{"a.mpg", 8}, {"b.mpg", 1}, {"d.mpg", 2}}},
        {"a file is deleted", [&] { ::unlink(host + "d.mpg"); }, {{"a.mpg", 8}, {"b.mpg", 1}}},
        {"a file is truncated", [&] { ::truncate(host + "a.mpg", 2); }, {{"a.mpg", 2}, {"b.mpg", 1}}},
        {"the folder is replaced",
         [&] {
             ::rename(host.chopped(1), QFile::encodeName(m_recorder + "/Old"));
             m_dir.createFile("recorder/Video/a.mpg", "1234");
         },
         {{"a.mpg", 4}}},
    };
    // For each change, the next scan reads anew, leaving the count unchanged, and sees the change.
    // The scan after that is reused again, adding one.
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const qint64 before = cache.Reused();
        change.make();
        ASSERT_TRUE(scan(true));
        EXPECT_EQ(cache.Reused(), before);
        EXPECT_EQ(sizes(), change.after);
        ASSERT_TRUE(scan(true));
        EXPECT_EQ(cache.Reused(), before + 1);
    }

    // A link may point anywhere: its target's changes are not reported.
    ASSERT_EQ(::symlink("a.mpg", (host + "link.mpg").constData()), 0);
    // Once the folder holds a link, neither scan is reused. A change to the link's target would
    // not show in the folder's own state.
    const qint64 before = cache.Reused();
    ASSERT_TRUE(scan(true));
    ASSERT_TRUE(scan(true));
    EXPECT_EQ(cache.Reused(), before);
    // An absent folder fails even when reuse is allowed.
    EXPECT_FALSE(cache.Scan("D:\\None", {"mpg"}, files, true));
}

TEST_F(PathsTest, ListingsReadAheadAreTakenOnlyWhileTheirFolderIsUnchanged)
{
    m_dir.createFile("recorder/Video/a.mpg", "12345");
    m_dir.createFile("recorder/Other/b.mpg", "1");
    platform::FolderIdentity identity;
    platform::FolderFiles files;
    platform::ScanHostFolder(m_recorder + "/Video", {"mpg"}, files, &identity);
    if (!identity.localFiles) GTEST_SKIP() << "the test folder is on a file system the cache does not trust";

    platform::FolderListingCache cache;
    // Lists these folders ahead of time. "D:\\VIDEO" names the same folder as "D:\\Video" with
    // different case, and D:\None does not exist.
    cache.Prefetch({"D:\\Video", "D:\\Other", "D:\\None", "D:\\VIDEO"}, {"mpg"});
    // Written after the read-ahead began: that listing must not be taken.
    m_dir.createFile("recorder/Other/c.mpg", "22");
    // Video is unchanged since the read-ahead, so its listing is taken: Reused is 1 and a.mpg has
    // 5 bytes.
    ASSERT_TRUE(cache.Scan("D:\\Video", {"mpg"}, files, true));
    EXPECT_EQ(cache.Reused(), 1);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].size, 5);
    // Other changed after the read-ahead began, so it is read anew. The count stays 1, and both
    // files are listed.
    ASSERT_TRUE(cache.Scan("D:\\Other", {"mpg"}, files, true));
    EXPECT_EQ(cache.Reused(), 1);
    EXPECT_EQ(files.size(), 2);
    EXPECT_FALSE(cache.Scan("D:\\None", {"mpg"}, files, true));
    // Other extensions than those read ahead are listed anew.
    ASSERT_TRUE(cache.Scan("D:\\Video", {"m2p"}, files, true));
    EXPECT_TRUE(files.isEmpty());
    EXPECT_EQ(cache.Reused(), 1);
}

TEST_F(PathsTest, ListingThatDoesNotAnswerIsGivenUpAndNeverWaitedForAgain)
{
    using namespace std::chrono_literals;
    m_dir.createFile("recorder/Video/a.mpg", "12345");
    m_dir.createFile("recorder/Held/b.mpg", "1");
    platform::FolderIdentity identity;
    platform::FolderFiles files;
    platform::ScanHostFolder(m_recorder + "/Held", {"mpg"}, files, &identity);
    if (!identity.localFiles) GTEST_SKIP() << "the test folder is on a file system the cache does not trust";

    // The gate holds the lister for Held until Open. listed is fulfilled once that held listing
    // finishes.
    const auto gate = StallGate::Make();
    const auto listed = std::make_shared<std::promise<void>>();
    auto listedNow = listed->get_future();
    auto holding = [&] {
        auto cache = std::make_unique<platform::FolderListingCache>();
        // A scan waits at most 300 ms for a listing that a read-ahead is still making.
        cache->SetPatience(300ms);
        cache->SetLister([gate, listed](const QString& host, const QStringList& exts,
                                        platform::FolderFiles& files, platform::FolderIdentity* identity) {
            const bool held = host.contains("Held");
            if (held) gate->Hold();
            const bool ok = platform::ScanHostFolder(host, exts, files, identity);
            if (held) listed->set_value();
            return ok;
        });
        cache->Prefetch({"D:\\Held", "D:\\Video"}, {"mpg"});
        return cache;
    };
    auto cache = holding();
    // Waits until the lister is really blocked, so the scan below meets a held listing.
    ASSERT_TRUE(gate->WaitHeld(5s));

    QElapsedTimer waited;
    waited.start();
    // The scan gives up after its patience: between 250 and 3000 ms, false, with empty files.
    // Awaiting shows the listing is still outstanding.
    EXPECT_FALSE(cache->Scan("D:\\Held", {"mpg"}, files, true));
    EXPECT_GE(waited.elapsed(), 250);
    EXPECT_LT(waited.elapsed(), 3000);
    EXPECT_TRUE(files.isEmpty());
    EXPECT_TRUE(cache->Awaiting("D:\\Held"));
    // The other thread's folder answered meanwhile.
    EXPECT_TRUE(cache->Scan("D:\\Video", {"mpg"}, files, true));
    EXPECT_EQ(cache->Reused(), 1);
    // Still held: neither waited for nor listed here.
    waited.restart();
    // Neither scan waits again or starts another listing, not even the forced one. Both return
    // under 250 ms, and Held stays 1.
    EXPECT_FALSE(cache->Scan("D:\\Held", {"mpg"}, files, true));
    EXPECT_FALSE(cache->Scan("D:\\Held", {"mpg"}, files, false));
    EXPECT_LT(waited.elapsed(), 250);
    EXPECT_EQ(gate->Held(), 1);

    // Its answer, once there, serves a later scan.
    gate->Open();
    ASSERT_EQ(listedNow.wait_for(5s), std::future_status::ready);
    bool taken = false;
    // Polls up to 250 times at 20 ms, 5 s in all, for the late listing to be stored. Taking it
    // counts as reuse 2 and clears Awaiting.
    for (int i = 0; i < 250 && !(taken = cache->Scan("D:\\Held", {"mpg"}, files, true)); ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(taken);
    EXPECT_EQ(cache->Reused(), 2);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].name.toString(), "b.mpg");
    EXPECT_FALSE(cache->Awaiting("D:\\Held"));
}

TEST_F(PathsTest, CacheEndsWithoutWaitingForAHeldListing)
{
    using namespace std::chrono_literals;
    m_dir.mkdir("recorder/Held");
    const auto gate = StallGate::Make();
    const auto listed = std::make_shared<std::promise<void>>();
    auto listedNow = listed->get_future();
    auto cache = std::make_unique<platform::FolderListingCache>();
    // The lister keeps gate and listed by shared_ptr, so both stay alive while it runs past the
    // cache's end.
    cache->SetLister([gate, listed](const QString& host, const QStringList& exts,
                                    platform::FolderFiles& files, platform::FolderIdentity* identity) {
        gate->Hold();
        const bool ok = platform::ScanHostFolder(host, exts, files, identity);
        listed->set_value();
        return ok;
    });
    cache->Prefetch({"D:\\Held"}, {"mpg"});
    ASSERT_TRUE(gate->WaitHeld(5s));
    QElapsedTimer ending;
    ending.start();
    // Destroying the cache while its listing is held must return within 1 s rather than wait for
    // the thread.
    cache.reset();
    EXPECT_LT(ending.elapsed(), 1000);
    // The thread finishes on its own once the share answers.
    gate->Open();
    // The held listing still completes once the gate opens, so the thread ends by itself.
    EXPECT_EQ(listedNow.wait_for(5s), std::future_status::ready);
}

TEST(Shares, ADriveOnAShareIsNamedByShareAndServer)
{
    // The lines follow the /proc/mounts layout: device, mount point, type, options. "\040" in a
    // point is an octal-escaped space, decoded as mounts[1] shows.
    const QList<platform::Mount> mounts =
        platform::ParseMounts("gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw 0 0\n"
                              "smbnetfs /home/me/smb\\040net fuse.smbnetfs rw 0 0\n"
                              "//pc/d /mnt/pc cifs rw 0 0\n");
    ASSERT_EQ(mounts.size(), 3);
    EXPECT_EQ(mounts[1].point, "/home/me/smb net");
    const struct
    {
        const char* folder;
        const char* share;
        const char* server;
    } cases[] = {
        {"/run/user/1000/gvfs/smb-share:server=127.0.0.1,share=rec", "rec", "127.0.0.1"},
        {"/run/user/1000/gvfs/smb-share:domain=WG,server=pc,share=d%24,user=me/", "d$", "pc"},
        {"/run/user/1000/gvfs/smb-share:server=pc,share=%E9%8C%B2%E7%94%BB", "録画", "pc"},
        {"/home/me/smb net/pc/rec", "rec", "pc"},
        // Not a share itself: named by its folder as any other drive.
        {"/run/user/1000/gvfs/smb-share:server=pc,share=rec/Video", "", ""},
        {"/run/user/1000/gvfs/sftp:host=pc", "", ""},
        {"/home/me/smb net/pc", "", ""},
        {"/home/me/smb net/pc/rec/Video", "", ""},
        {"/mnt/pc", "", ""},
    };
    // A folder gets a share name only when it is the share itself. A gvfs smb-share folder takes
    // share and server from its fields, with percent escapes decoded ("d%24" gives "d$"). Under
    // the smbnetfs mount, the share is the level after the server. Deeper or shallower folders,
    // sftp and the cifs point give empty names.
    for (const auto& c : cases) {
        const platform::ShareName name = platform::ShareOfFolder(QString::fromUtf8(c.folder), mounts);
        EXPECT_EQ(name.share, QString::fromUtf8(c.share)) << c.folder;
        EXPECT_EQ(name.server, QString::fromUtf8(c.server)) << c.folder;
    }

    TestDir dir;
    const QString gvfs = dir.mkdir("smb-share:server=127.0.0.1,share=rec");
    // The D: folder's name alone, even in a plain test folder, reads as share "rec" on 127.0.0.1.
    // E: is named by its folder, as any other drive.
    platform::SetDriveMap({{"D:", gvfs}, {"E:", dir.mkdir("archive")}});
    EXPECT_EQ(platform::DriveDisplayName("D:"), "rec on 127.0.0.1 (D:)");
    EXPECT_EQ(platform::DriveDisplayName("E:"), "archive (E:)");
    // Clears the map so tests after this one start again from Z: alone.
    platform::SetDriveMap({});
}
