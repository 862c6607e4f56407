#include "dialogs/fmdde.h"
#include "app/startup.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "mainwindow/fmmain.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testdir.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStringEncoder>
#include <QtTest>

namespace {

QByteArray Crlf(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t.toUtf8();
}

// Our data file is CP932; the tests keep to ASCII keys except where Japanese matters.
QByteArray Cp932(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QStringEncoder enc("windows-31j");
    return enc.isValid() ? QByteArray(enc(t)) : t.toUtf8();
}

void UseHome(const TestDir& dir)
{
    qputenv("TOLMARIS_HOME", QFile::encodeName(dir.path()));
    platform::ReloadRegistry();
    ClassPref3::SetSaveBlocked(false);
    AppPref().ClearData();
    AppPref().FileName = platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini");
}

QString Registry(const QString& recordingFolder)
{
    QString folder = recordingFolder;
    folder.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                          "[HKEY_CURRENT_USER\\Software\\Canopus\\MTV1000\\TVRUTIL\\Scheduler]\n"
                          "\"directory\"=\"%1\"\n")
        .arg(folder);
}

} // namespace

class TestStartup final : public QObject
{
    Q_OBJECT

  private slots:
    void migratesOldFolderList_data();
    void migratesOldFolderList();
    void keepsFormerRecordingFolder_data();
    void keepsFormerRecordingFolder();
    void backupFollowsCreateBackup_data();
    void backupFollowsCreateBackup();
    void secondStartRaisesFirstAndLeavesDataFile();
    void screenshotLoadsRendersAndClosesNormally();
    void aboutWindowOnlyHides();
};

void TestStartup::migratesOldFolderList_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("moved");
    QTest::addColumn<QStringList>("kept");
    // Numbers up to count + 10 are probed; beyond that the key stays.
    QTest::newRow("count 2, entries 0 1 5")
        << "FolderCount=2\nFolders(0)=D:\\A\nFolders(1)=D:\\B\\\nFolders(5)=E:\\C\nFolders(13)=E:\\Far\n"
        << QStringList{"D:\\A", "D:\\B\\", "E:\\C"} << QStringList{"Folders(13)"};
    QTest::newRow("no count: nothing moves") << "Folders(0)=D:\\A\n"
                                             << QStringList{} << QStringList{"Folders(0)"};
    QTest::newRow("damaged count") << "FolderCount=2147483647\nFolders(7)=D:\\A\n"
                                   << QStringList{"D:\\A"} << QStringList{};
}

void TestStartup::migratesOldFolderList()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, moved);
    QFETCH(QStringList, kept);
    TestDir dir;
    dir.createFile("Tolmaris.ini", Crlf("\n[Setting]\n" + setting));
    UseHome(dir);
    AppPref().Load();

    Startup::MigrateFolderList();

    ClassPref3& pref = AppPref();
    QVERIFY(!pref.SearchSetting("Setting", "FolderCount"));
    QStringList folders;
    pref.GetSectionKeys("MTVFolders", folders);
    QCOMPARE(folders, moved);
    for (const QString& key : kept)
        QVERIFY2(pref.SearchSetting("Setting", key), qPrintable(key));
    if (!moved.isEmpty())
        QCOMPARE(pref.GetText("MTVFolders", "D:\\B\\", "-"), moved.contains("D:\\B\\") ? "B" : "-");
}

void TestStartup::keepsFormerRecordingFolder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("mtvFolders");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("unchanged, other letter case") << "d:\\VIDEO\\schedule"
                                                  << "" << QStringList{};
    QTest::newRow("changed: the former folder stays") << "D:\\Old\\Schedule"
                                                      << "" << QStringList{"D:\\Old"};
    QTest::newRow("changed, already listed") << "D:\\Old\\Schedule"
                                             << "D:\\Old=Old\n"
                                             << QStringList{"D:\\Old"};
    QTest::newRow("nothing stored") << ""
                                    << "" << QStringList{};
}

void TestStartup::keepsFormerRecordingFolder()
{
    QFETCH(QString, stored);
    QFETCH(QString, mtvFolders);
    QFETCH(QStringList, expected);
    TestDir dir;
    dir.createFile("Registry/capture.reg", Crlf(Registry("D:\\Video")));
    dir.createFile("Tolmaris.ini",
                   Cp932("\n[Setting]\n予約録画フォルダ=" + stored + "\n\n[MTVFolders]\n" + mtvFolders));
    UseHome(dir);
    AppPref().Load();

    Startup::CheckRecordingFolder();

    QStringList folders;
    AppPref().GetSectionKeys("MTVFolders", folders);
    QCOMPARE(folders, expected);
}

void TestStartup::backupFollowsCreateBackup_data()
{
    QTest::addColumn<QString>("createBackup");
    QTest::addColumn<bool>("written");
    QTest::newRow("default") << "" << true;
    QTest::newRow("1") << "CreateBackup=1\n" << true;
    QTest::newRow("0") << "CreateBackup=0\n" << false;
    QTest::newRow("not a number") << "CreateBackup=yes\n" << false;
}

void TestStartup::backupFollowsCreateBackup()
{
    QFETCH(QString, createBackup);
    QFETCH(bool, written);
    TestDir dir;
    // Tab 1 is current, so no refresh writes the backup as well.
    dir.createFile("Tolmaris.ini", Crlf("\n[Setting]\nSSTab=1\n" + createBackup + "\n[Debug]\nUpdate1=1\n"));
    UseHome(dir);

    Startup startup;
    QCOMPARE(startup.Main({}), Startup::Result::Started);
    const QByteArray backup = dir.read("TolmarisBak.ini");
    QCOMPARE(!backup.isEmpty(), written);
    if (written) {
        QVERIFY(!backup.contains("[Debug]"));
        QVERIFY(backup.contains("SSTab=1"));
    }
    startup.MainWindow()->SetEndProgram({});
    startup.MainWindow()->close();
}

void TestStartup::secondStartRaisesFirstAndLeavesDataFile()
{
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../Tolmaris");
    if (!QFileInfo::exists(binary)) QSKIP("the program is not built beside the tests");

    TestDir dir;
    dir.createFile("Tolmaris.ini", Crlf("\n[Setting]\nSSTab=2\nCreateBackup=0\n"));
    UseHome(dir);
    Startup first;
    QCOMPARE(first.Main({}), Startup::Result::Started);
    fmMain* window = first.MainWindow();
    window->SetEndProgram({});
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());

    const QByteArray before = dir.read("Tolmaris.ini");
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOLMARIS_HOME", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(binary, {"some", "arguments"});
    QVERIFY(second.waitForStarted());
    // The second copy waits for the first to take its message, so the event loop must run.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY(!window->isMinimized());
    QCOMPARE(dir.read("Tolmaris.ini"), before);
    QVERIFY(!QFileInfo::exists(dir.filePath("TolmarisBak.ini")));
    window->close();
}

void TestStartup::screenshotLoadsRendersAndClosesNormally()
{
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../Tolmaris");
    if (!QFileInfo::exists(binary)) QSKIP("the program is not built beside the tests");
    TestDir dir;
    dir.createFile("Tolmaris.ini", Crlf("\n[Setting]\nTabWidth=2500\n"));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOLMARIS_HOME", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    run.setProcessEnvironment(env);
    run.start(binary, {"--screenshot", dir.filePath("shot.png")});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    QImage shot(dir.filePath("shot.png"));
    QVERIFY(!shot.isNull());
    // The inner window: the designed 9015 twips (601 pixels) are the outer width.
    QVERIFY(shot.width() > 580 && shot.width() <= 601);
    // Closed through the closing steps: the data file holds what they write.
    const QByteArray saved = dir.read("Tolmaris.ini");
    QVERIFY(saved.contains("TabWidth=2500\r\n"));
    QVERIFY(saved.contains("Main=1140,1920,9015,4230\r\n"));
}

void TestStartup::aboutWindowOnlyHides()
{
    fmDDE about;
    QVERIFY(about.findChild<QLabel*>("Label1")->text().startsWith("Tolmaris.Exe  0.1.100\n\n"));
    QCOMPARE(about.findChild<QPushButton*>("BtClose")->text(), QStringLiteral("閉じる"));
    QCOMPARE(about.windowTitle(), QStringLiteral("Tolmaris"));
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    about.close();
    QVERIFY(!about.isVisible());
    about.show();
    QTest::mouseClick(about.findChild<QPushButton*>("BtClose"), Qt::LeftButton);
    QVERIFY(!about.isVisible());
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
