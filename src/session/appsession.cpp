// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/appsession.h"

#include "catalogue/catalogue.h"
#include "catalogue/cataloguefile.h"
#include "foundation/apppref.h"
#include "foundation/capture.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "foundation/module1.h"
#include "foundation/regaccess.h"
#include "foundation/settings.h"
#include "media/lengthlearner.h"
#include "media/mediaworker.h"
#include "platform/diskcalls.h"
#include "platform/fileops.h"
#include "platform/ownedthread.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>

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

AppSession::AppSession(DiskThreads threads, QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("AppSession"));
    if (threads == DiskThreads::Own) m_disks = std::make_unique<platform::DiskCalls>();
    m_catalogue = std::make_unique<Catalogue>();
    // Its answers run on this thread, for as long as the session is there.
    m_media = std::make_unique<MediaWorker>(this);
    m_learner = std::make_unique<LengthLearner>(*m_catalogue, *m_media);
}

AppSession::~AppSession()
{
    if (!m_stopped) Stop(std::chrono::milliseconds(500));
    m_disks.reset();
}

void AppSession::OpenDataFile()
{
    QDir().mkpath(platform::ProgramFolderHost());
    // A save past the file-size limit fails with a reason instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    ClassPref3& pref = AppPref();
    // "DATA" goes straight into records as the file is read.
    CatalogueFile::Of(pref);
    pref.SetVersionString(QStringLiteral("Tolmaris 1.00"));
    pref.FileName = platform::ProgramFolder() + QStringLiteral("\\Tolmaris.ini");
    pref.LoadOnce = true;
    pref.Load();
    const QString backup = JoinPath(platform::ProgramFolder(), QStringLiteral("TolmarisBak.ini"));
    const bool problem = !pref.LoadProblem().isEmpty();
    if (problem) KeepUnreadableDataFile(backup);
    ApplyDriveMap();
    pref.RemoveSection(QStringLiteral("Debug"));

    // The first refresh would write the same copy again; this start's copy stands.
    if (EqualsNumber(pref.GetSetting(Setting, QStringLiteral("CreateBackup"), 1), 1)) {
        if (pref.SaveTmp(backup)) {
            if (!problem) {
                pref.HoldFile(backup);
                m_heldBackup = backup;
            }
        } else if (!pref.SaveError().isEmpty()) {
            m_backupError = pref.SaveError();
        }
    }
    m_backupPath = pref.SavePath();

    Module1::PlayAndQuitValue = Settings::PlayAndQuit();
    Module1::FullPathMode = WholeNumber(pref.GetSetting(Setting, QStringLiteral("Tree1FullPath"), 0));

    const bool migrated = MigrateFolderList();
    if (CheckRecordingFolder() || migrated) pref.Save();
}

void AppSession::ReleaseBackup()
{
    if (m_heldBackup.isEmpty()) return;
    AppPref().ReleaseFile(m_heldBackup);
    m_heldBackup.clear();
}

void AppSession::KeepUnreadableDataFile(const QString& backup)
{
    ClassPref3& pref = AppPref();
    const QString host = ClassPref3::HostPath(pref.FileName);
    const QString reason = pref.LoadProblem();
    const QFileInfo info(host);
    const QString aside = info.path() + QStringLiteral("/Tolmaris-unreadable-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                          QStringLiteral(".ini");
    // The backup holds the last good state; nothing of this run may replace it.
    pref.HoldFile(backup);
    const int error = platform::RenameNoReplaceHost(host, aside);
    if (error == 0) {
        m_loadMessage = QStringLiteral("データファイルを読み込めませんでした（%1）。\n\n"
                                       "元のファイルは次の名前で残してあります:\n%2\n\n"
                                       "既定の設定で起動します。バックアップ %3 は書き換えません。")
                            .arg(reason, aside, ClassPref3::HostPath(backup));
        m_loadLogLine = QStringLiteral("could not read %1 (%2); kept it as %3 and started with defaults")
                            .arg(host, reason, aside);
        return;
    }
    const QString cannot = QStringLiteral("起動時に読み込めなかったファイルなので書き換えません");
    pref.HoldFile(pref.FileName, cannot);
    m_loadMessage =
        QStringLiteral("データファイル %1 を読み込めませんでした（%2）。\n\n"
                       "別の名前で残すこともできなかったため（%3）、このファイルは書き換えません。"
                       "この回の設定と記録は保存されません。\n\n既定の設定で起動します。")
            .arg(host, reason, platform::ErrorText(error));
    m_loadLogLine = QStringLiteral("could not read %1 (%2) nor keep it aside (%3); it is left alone and "
                                   "nothing is saved this time")
                        .arg(host, reason, platform::ErrorText(error));
}

bool AppSession::MigrateFolderList()
{
    ClassPref3& pref = AppPref();
    if (!pref.SearchSetting(Setting, QStringLiteral("FolderCount"))) return false;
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
    // The store as a reload of the saved file would give it, without reading the file again.
    pref.LoadFromBytes(pref.ToBytes());
    return true;
}

bool AppSession::CheckRecordingFolder()
{
    ClassPref3& pref = AppPref();
    const QString r = ReadRegValue(RegRoot::CurrentUser, QString::fromLatin1(Capture::SchedulerKey),
                                   QString::fromLatin1(Capture::SchedulerDirectory))
                          .toText();
    const QString s = JoinPath(r, QString::fromLatin1(Capture::ScheduleFolder));
    const QString d = pref.GetText(Setting, QStringLiteral("予約録画フォルダ"), QString());
    if (d.isEmpty() || d.compare(s, Qt::CaseInsensitive) == 0) return false;
    if (pref.SearchSetting(MTVFolders, d)) return false;
    pref.SaveSetting(MTVFolders, d, FolderName(d));
    return true;
}

void AppSession::GiveUp()
{
    if (m_disks) m_disks->GiveUp();
}

bool AppSession::Stop(std::chrono::milliseconds deadline)
{
    if (m_stopped) return platform::WaitForOwnedThreads(deadline) && (!m_disks || m_disks->Stop(deadline));
    m_stopped = true;
    GiveUp();
    const QDeadlineTimer until(deadline);
    const auto left = [&until] { return std::chrono::milliseconds(std::max<qint64>(0, until.remainingTime())); };
    // A file being read keeps its thread at most this long; one stuck in the kernel is given up.
    m_media->Stop(int(std::min<qint64>(200, left().count())));
    // What they own goes now, the readings begun ahead with it: the wait below is for threads
    // that nothing owns any longer. No answer may arrive for the learner once it is gone.
    m_learner.reset();
    m_media.reset();
    m_catalogue.reset();
    const bool owned = platform::WaitForOwnedThreads(left());
    const bool disks = !m_disks || m_disks->Stop(left());
    return owned && disks;
}
