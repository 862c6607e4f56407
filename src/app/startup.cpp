#include "app/startup.h"

#include "app/singleinstance.h"
#include "foundation/apppref.h"
#include "foundation/capture.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "foundation/module1.h"
#include "foundation/regaccess.h"
#include "mainwindow/fmmain.h"
#include "platform/paths.h"

#include <QApplication>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString Setting = QStringLiteral("Setting");
const QString MTVFolders = QStringLiteral("MTVFolders");

// A stored value compared with a number, as the settings are compared: only a value that
// reads wholly as that number is equal to it.
bool EqualsNumber(const QVariant& value, double number)
{
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    return ok && d == number;
}

} // namespace

Startup::Startup() = default;

Startup::~Startup() = default;

QString Startup::CommandLine(const QStringList& arguments)
{
    QStringList parts;
    for (const QString& a : arguments)
        parts << (a.contains(u' ') ? u'"' + a + u'"' : a);
    return parts.join(u' ');
}

Startup::Result Startup::Main(const QStringList& arguments)
{
    m_instance = std::make_unique<SingleInstance>(platform::ProgramFolderHost());
    if (!m_instance->Claim()) {
        // Nothing of this copy may reach the data file.
        ClassPref3::SetSaveBlocked(true);
        m_instance->Send(CommandLine(arguments));
        return Result::HandedOff;
    }

    ClassPref3& pref = AppPref();
    pref.SetVersionString(QStringLiteral("Tolmaris 1.00"));
    pref.FileName = platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini");
    pref.Load();
    ApplyDriveMap();
    pref.RemoveSection(QStringLiteral("Debug"));

    if (EqualsNumber(pref.GetSetting(Setting, QStringLiteral("CreateBackup"), 1), 1))
        pref.SaveTmp(JoinPath(platform::ProgramFolder(), QStringLiteral("TolmarisBak.ini")));

    Module1::PlayAndQuitValue = WholeNumber(pref.GetSetting(Setting, QStringLiteral("PlayAndQuit"), 0));
    Module1::FullPathMode = WholeNumber(pref.GetSetting(Setting, QStringLiteral("Tree1FullPath"), 0));

    MigrateFolderList();
    CheckRecordingFolder();

    m_main = std::make_unique<fmMain>();
    QObject::connect(m_instance.get(), &SingleInstance::HandOff, m_main.get(), &fmMain::LinkExecute);
    m_main->SetEndProgram([] {
        // No other window gets a say once the main window has closed.
        for (QWidget* w : QApplication::topLevelWidgets())
            w->hide();
        QCoreApplication::quit();
    });
    m_main->Form_Load();
    m_main->show();
    return Result::Started;
}

void Startup::MigrateFolderList()
{
    ClassPref3& pref = AppPref();
    if (!pref.SearchSetting(Setting, QStringLiteral("FolderCount"))) return;
    const qint32 n = WholeNumber(pref.GetSetting(Setting, QStringLiteral("FolderCount"), 0));
    // Entries were numbered loosely, so numbers up to n + 10 are taken. Only keys that exist
    // are visited: a damaged count must not turn this into billions of lookups.
    const QRegularExpression pattern(QStringLiteral("^Folders\\((0|[1-9][0-9]{0,9})\\)$"),
                                     QRegularExpression::CaseInsensitiveOption);
    QStringList keys;
    pref.GetSectionKeys(Setting, keys);
    QList<QPair<qint64, QString>> numbered;
    for (const QString& key : std::as_const(keys)) {
        const QRegularExpressionMatch m = pattern.match(key);
        if (!m.hasMatch()) continue;
        const qint64 i = m.captured(1).toLongLong();
        if (i <= qint64(n) + 10) numbered.append({i, key});
    }
    std::sort(numbered.begin(), numbered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : std::as_const(numbered)) {
        const QString key = QStringLiteral("Folders(%1)").arg(entry.first);
        const QString folder = pref.GetText(Setting, key, QString());
        if (folder.isEmpty()) continue;
        pref.SaveSetting(MTVFolders, folder, FolderName(folder));
        pref.RemoveSetting(Setting, key);
    }
    pref.RemoveSetting(Setting, QStringLiteral("FolderCount"));
    pref.Save();
    pref.Load();
}

void Startup::CheckRecordingFolder()
{
    ClassPref3& pref = AppPref();
    const QString r = ReadRegValue(RegRoot::CurrentUser, QString::fromLatin1(Capture::SchedulerKey),
                                   QString::fromLatin1(Capture::SchedulerDirectory))
                          .toText();
    const QString s = JoinPath(r, QString::fromLatin1(Capture::ScheduleFolder));
    const QString d = pref.GetText(Setting, QStringLiteral("予約録画フォルダ"), QString());
    if (d.isEmpty() || d.compare(s, Qt::CaseInsensitive) == 0) return;
    // The stored value is the former recording folder joined with "Schedule"; the folder that
    // held the recordings is the one to keep listed, not its "Schedule" child.
    QString former = d;
    const QString suffix = QStringLiteral("\\") + QString::fromLatin1(Capture::ScheduleFolder);
    if (former.endsWith(suffix, Qt::CaseInsensitive) && former.size() > suffix.size())
        former.chop(suffix.size());
    if (pref.SearchSetting(MTVFolders, former)) return;
    pref.SaveSetting(MTVFolders, former, FolderName(former));
    pref.Save();
}
