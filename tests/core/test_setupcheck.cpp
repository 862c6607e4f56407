// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/core/setupapply.h"
#include "foundation/classpref3.h"
#include "foundation/setupcheck.h"
#include "platform/paths.h"
#include "testdir.h"
#include "textfiles.h"

#include <gtest/gtest.h>

#include <QFile>

#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

// Lets gtest print a QString in a failure message as quoted UTF-8 text.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Writes each code unit low byte first; bom = false leaves out the FF FE mark.
QByteArray Utf16(const QString& text, bool bom = true)
{
    QByteArray bytes = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Holds the keys CheckExport looks for: the recording folder, the install and log folders, and the
// recorder's quality values.
const QString CaptureExport = QStringLiteral(R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Canopus\MTV1000\TVRUTIL\Scheduler]
"directory"="D:\\Video"

[HKEY_LOCAL_MACHINE\SOFTWARE\Canopus\MTV1000]
"Path"="D:\\MTV1000"
"savePath"="D:\\MTV1000\\Log"

[HKEY_CURRENT_USER\Software\Canopus\MEDIACRUISE\Settings\dll\Video\Recorder\CMCMTV]
"V_CodingMode"=dword:00000002
"Bitrate"=dword:004c4b40
)");

} // namespace

TEST(SetupCheck, ExportsThatCanBeTaken)
{
    // As regedit writes it (UTF-16 with CR LF), and as an old export in code page 932.
    for (const QByteArray& content :
         {Utf16(QString::fromLatin1(Crlf(CaptureExport))),
          Crlf(QString(CaptureExport)
                   .replace(QStringLiteral("Windows Registry Editor Version 5.00"),
                            QStringLiteral("REGEDIT4")))}) {
        // Both encodings must give the same folders, and the quality values come in file order.
        const SetupCheck::ExportCheck check = SetupCheck::CheckExport(content);
        EXPECT_EQ(check.problem, "");
        EXPECT_EQ(check.recordingFolder, "D:\\Video");
        EXPECT_EQ(check.installFolder, "D:\\MTV1000");
        EXPECT_EQ(check.logFolder, "D:\\MTV1000\\Log");
        ASSERT_EQ(check.quality.size(), 2);
        EXPECT_EQ(check.quality[0].first, "V_CodingMode");
        // Bitrate dword 004c4b40 reads as 5000000.
        EXPECT_EQ(check.quality[1].second, 5000000);
    }
    // Only the recorder's quality is enough to be the capture software's export.
    const auto quality = SetupCheck::CheckExport(
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_"
        "USER\\Software\\Canopus\\MEDIACRUISE\\Settings\\dll\\Video\\Recorder\\CMCMTV]\r\n"
        "\"VideoCDMode\"=dword:00000001\r\n");
    EXPECT_EQ(quality.problem, "");
    EXPECT_EQ(quality.recordingFolder, "");
}

TEST(SetupCheck, ExportsThatAreRefused)
{
    // Uses a fixed formula rather than a generator, so the bytes are the same on every run.
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    QByteArray odd = Utf16(QString::fromLatin1(Crlf(CaptureExport)));
    // Dropping one byte leaves UTF-16 of odd length.
    odd.chop(1);
    const struct
    {
        const char* what;
        QByteArray content;
        const char* problem;
    } cases[] = {
        {"empty", QByteArray(), "空のファイル"},
        {"random bytes", random, "書き出しファイル (.reg) ではありません"},
        {"UTF-16 of odd length", odd, "長さが奇数"},
        {"a text file", "hello\r\n", "書き出しファイル (.reg) ではありません"},
        {"no capture keys",
         Crlf("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Other]\n"
              "\"directory\"=\"D:\\\\Video\"\n"),
         "キャプチャソフトの設定"},
        {"only a header", "Windows Registry Editor Version 5.00\r\n", "キャプチャソフトの設定"},
    };
    // Problems are matched by substring, so the wording around the key phrase can change.
    for (const auto& c : cases) {
        const QString problem = SetupCheck::CheckExport(c.content).problem;
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem)))
            << c.what << ": " << problem.toStdString();
    }
}

TEST(SetupCheck, DriveTables)
{
    using Rows = QList<SetupCheck::DriveRow>;
    const struct
    {
        Rows rows;
        // A case passes when the message contains the expected problem text.
        const char* problem; // "" when the table holds
    } cases[] = {
        {Rows{{"D:", "/mnt/a"}, {"e", "/mnt/b"}}, ""},
        {Rows{}, ""},
        {Rows{{"D:", "/mnt/a"}, {"d:", "/mnt/b"}}, "ドライブ D: が 2 回あります"},
        {Rows{{"DD", "/mnt/a"}}, "「DD」はドライブ名ではありません"},
        {Rows{{"1:", "/mnt/a"}}, "ドライブ名ではありません"},
        {Rows{{"D:", ""}}, "ドライブ D: のフォルダがありません"},
        {Rows{{"D:", "mnt/a"}}, "/ で始まるフォルダではありません"},
    };
    for (const auto& c : cases) {
        const QString problem = SetupCheck::DriveTableProblem(c.rows);
        if (*c.problem == 0)
            EXPECT_EQ(problem, "");
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << problem.toStdString();
    }
    // F: is the answer once D: and E: are taken, whatever their case.
    EXPECT_EQ(SetupCheck::FreeDrive(Rows{{"D:", "/a"}, {"e:", "/b"}}), "F:");
    // Trims the name, makes it upper case and adds the colon.
    EXPECT_EQ(SetupCheck::NormalDrive(" q "), "Q:");
}

TEST(SetupCheck, MappingThroughTheTable)
{
    // The drive letter matches without regard to case.
    const QList<SetupCheck::DriveRow> rows{{"d:", "/mnt/rec/"}};
    const auto mapped = SetupCheck::MapThrough(rows, "D:\\Video\\Sub");
    // The folder's trailing slash is not doubled, and backslashes become slashes.
    EXPECT_EQ(mapped.host, "/mnt/rec/Video/Sub");
    EXPECT_EQ(mapped.problem, "");
    const auto unmapped = SetupCheck::MapThrough(rows, "E:\\Video");
    EXPECT_EQ(unmapped.host, "");
    EXPECT_EQ(unmapped.problem, "ドライブ E: が割り当てられていません");

    TestDir dir;
    dir.mkdir("drive/VIDEO");
    // Existing parts are matched without regard to case; the missing tail is kept as written.
    EXPECT_EQ(SetupCheck::ResolveCaseless(dir.filePath("drive"), "\\video"), dir.filePath("drive/VIDEO"));
    EXPECT_EQ(SetupCheck::ResolveCaseless(dir.filePath("drive"), "\\video\\Missing"),
              dir.filePath("drive/VIDEO/Missing"));
}

TEST(SetupCheck, MountsOfTheKindsACapturePcComesAs)
{
    // Fields are separated by spaces, so the space in a mount point is written as the \040 escape.
    const QByteArray mounts = "/dev/sda1 / ext4 rw 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "//pc/d /mnt/capture\\040pc cifs rw 0 0\n"
                              "/dev/sdb1 /media/me/REC ntfs3 rw 0 0\n"
                              "/dev/sdc1 /media/me/CARD vfat rw 0 0\n"
                              "server:/x /srv/nfs nfs4 rw 0 0\n"
                              "gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw 0 0\n"
                              "tmpfs /run tmpfs rw 0 0\n";
    // cifs, ntfs3, vfat and nfs4 mounts are kept. The root, proc, tmpfs and gvfs entries are
    // dropped, and \040 turns back into a space.
    EXPECT_EQ(SetupCheck::MountPoints(mounts),
              QStringList({"/mnt/capture pc", "/media/me/REC", "/media/me/CARD", "/srv/nfs"}));

    TestDir dir;
    dir.mkdir("media/REC");
    dir.mkdir("media/stick");
    dir.mkdir("gvfs/smb-share:server=pc,share=d");
    dir.mkdir("smb/pc/d");
    dir.mkdir("smb/pc/録画");
    dir.mkdir("smb/nas/public");
    // The ntfs mount is listed once even though it is also a child of media. The smbnetfs mount is
    // searched two levels deep, server then share, and the missing parent adds nothing.
    const QStringList candidates = SetupCheck::CandidateFolders(
        "x " + QFile::encodeName(dir.filePath("media/REC")) + " ntfs rw 0 0\n" + "smbnetfs " +
            QFile::encodeName(dir.filePath("smb")) + " fuse.smbnetfs rw 0 0\n",
        {dir.filePath("media"), dir.filePath("gvfs"), dir.filePath("missing")});
    EXPECT_EQ(candidates,
              QStringList({dir.filePath("media/REC"), dir.filePath("media/stick"),
                           dir.filePath("gvfs/smb-share:server=pc,share=d"), dir.filePath("smb/nas/public"),
                           dir.filePath("smb/pc/d"), dir.filePath("smb/pc/録画")}));
    // The folders depend on the user name and the numeric user id.
    EXPECT_EQ(SetupCheck::MountParents("me", 1000),
              QStringList({"/media/me", "/run/media/me", "/mnt", "/run/user/1000/gvfs"}));
}

TEST(SetupCheck, WhatAFolderHoldsOfACaptureSetup)
{
    TestDir dir;
    dir.createFile("d/Video/a.mpg", "x");
    dir.createFile("d/Video/b.M2P", "x");
    dir.createFile("d/Archive/c.mpg", "x");
    dir.createFile("d/Video/notes.txt", "x");
    dir.createFile("d/MTV1000/Log/TVRMANRC.Log", "x");
    dir.createFile("d/MTV1000/Schedule/_$000000.pra", "x");
    dir.createFile("d/MTV1000/Schedule/_$000001.pra", "x");
    dir.createFile("d/MTV1000/Schedule/other.ini", "x");
    // Extensions match without regard to case.
    const SetupCheck::CaptureLook look = SetupCheck::LookAtFolder(dir.filePath("d"), {"M2P", "MPG"});
    EXPECT_EQ(look.recordings, 3);
    // Video, which holds two of the three recordings, is named as the recording folder.
    EXPECT_EQ(look.recordingFolder, "Video");
    // Folders are reported relative to the root, with backslashes.
    EXPECT_EQ(look.logFolder, "MTV1000\\Log");
    // Only "_$" files count as reservations; other.ini does not.
    EXPECT_EQ(look.reservations, 2);
    EXPECT_EQ(look.scheduleFolder, "MTV1000\\Schedule");
    EXPECT_EQ(look.Summary(), "録画 3 本、録画ログ、予約 2 件");

    dir.createFile("other/photo.jpg", "x");
    const SetupCheck::CaptureLook none = SetupCheck::LookAtFolder(dir.filePath("other"), {"M2P", "MPG"});
    EXPECT_FALSE(none.Any());
    EXPECT_FALSE(SetupCheck::LookAtFolder(dir.filePath("missing"), {"MPG"}).Any());
}

TEST(SetupCheck, FolderStates)
{
    TestDir dir;
    dir.mkdir("ok");
    dir.createFile("file", "x");
    const QString locked = dir.mkdir("locked");
    ::chmod(QFile::encodeName(locked).constData(), 0);
    const SetupCheck::FolderState ok = SetupCheck::CheckFolder(dir.filePath("ok"));
    EXPECT_TRUE(ok.Usable());
    EXPECT_GE(ok.freeBytes, 0);
    EXPECT_TRUE(ok.Text().startsWith("読めます (空き ")) << ok.Text().toStdString();
    EXPECT_EQ(SetupCheck::CheckFolder(dir.filePath("missing")).Text(), "フォルダがありません");
    EXPECT_EQ(SetupCheck::CheckFolder(dir.filePath("file")).Text(), "フォルダではありません");
    EXPECT_EQ(SetupCheck::CheckFolder(QString()).Text(), "フォルダがありません");
    // root reads any folder; elsewhere a folder without permissions cannot be read.
    if (::geteuid() != 0) {
        EXPECT_EQ(SetupCheck::CheckFolder(locked).Text(), "読み取れません");
    }
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST(SetupApply, WritesTheChoiceAndReusesAPlayerItKnows)
{
    TestDir dir;
    dir.mkdir("pc/Video");
    ClassPref3 pref;
    // The old table holds only Q:, and the one player listed is entry 1.
    pref.LoadFromBytes(Crlf("[Drives]\nQ:=/old\n\n[Player]\nCount=2\n1=mpv,mpv --fs %f\nChecked=0\n"));
    SetupChoice choice;
    // The lower-case "d" and the trailing slash are written as "D:" and a path without the slash.
    choice.drives = {{"d", dir.filePath("pc") + "/"}};
    choice.exportName = "capture.reg";
    choice.exportBytes = Crlf(CaptureExport);
    choice.recordingFolder = dir.filePath("pc/Video");
    choice.playerName = "Other";
    choice.playerCommand = "other %U";
    ASSERT_EQ(ApplySetup(choice, pref, dir.filePath("Registry")), "");
    EXPECT_EQ(dir.read("Registry/capture.reg"), Crlf(CaptureExport));
    // The drive table is replaced, not merged, so Q: is gone.
    EXPECT_EQ(pref.Keys("Drives"), QStringList({"D:"}));
    EXPECT_EQ(pref.GetText("Drives", "D:"), dir.filePath("pc"));
    // The named folder is kept as the capture PC's path.
    EXPECT_EQ(pref.GetText("MTVFolders", "D:\\Video"), "Video");
    // A new player is added at entry 2, and Checked points at it.
    EXPECT_EQ(pref.GetText("Player", "3"), "");
    EXPECT_EQ(pref.GetText("Player", "2"), "Other,other %U");
    EXPECT_EQ(pref.GetText("Player", "Checked"), "2");

    // A player already listed is chosen, not added again.
    choice = SetupChoice();
    choice.drives = {{"D:", dir.filePath("pc")}};
    choice.playerName = "mpv";
    choice.playerCommand = "mpv --fs %f";
    // A choice equal to entry 1 selects 1, and Count stays at 3.
    ASSERT_EQ(ApplySetup(choice, pref, dir.filePath("Registry")), "");
    EXPECT_EQ(pref.GetText("Player", "Count"), "3");
    EXPECT_EQ(pref.GetText("Player", "Checked"), "1");

    // An export that cannot be written changes nothing else.
    dir.createFile("file", "x");
    choice.drives = {{"E:", dir.filePath("pc")}};
    choice.exportName = "capture.reg";
    choice.exportBytes = "x";
    // The folder cannot be made under a plain file, so an error comes back and the drive table
    // keeps D:.
    EXPECT_FALSE(ApplySetup(choice, pref, dir.filePath("file/Registry")).isEmpty());
    EXPECT_EQ(pref.Keys("Drives"), QStringList({"D:"}));
    // Clears the drive map so later tests start without one.
    platform::SetDriveMap({});
}
