// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/setupcheck.h"

#include "foundation/capture.h"
#include "platform/mounts.h"
#include "platform/regexportparser.h"
#include "platform/registrystore.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>

#include <sys/statvfs.h>
#include <unistd.h>

namespace SetupCheck {
namespace {

// Only mounts of these filesystem types become candidate folders in MountPoints.
const QStringList MountTypes{QStringLiteral("cifs"),    QStringLiteral("smb3"),  QStringLiteral("nfs"),
                             QStringLiteral("nfs4"),    QStringLiteral("ntfs"),  QStringLiteral("ntfs3"),
                             QStringLiteral("fuseblk"), QStringLiteral("exfat"), QStringLiteral("vfat")};

// A look goes this deep below the folder and reads at most this many entries, so that a mount
// of a whole disk answers quickly.
constexpr int LookDepth = 3;
// Counted over the whole walk, across all levels, not per folder.
constexpr int LookEntries = 20000;

// State shared across one recursive walk: the running entry count, the recordings counted under
// each relative folder, and the findings reported back.
struct Walk
{
    QStringList extensions;
    int entries = 0;
    QHash<QString, int> perFolder;
    CaptureLook look;
};

// The text after the last dot is compared case-insensitively with each non-empty extension, so
// "a.TS" matches "ts". A name without a dot never matches.
bool HasAnyExtension(const QString& name, const QStringList& extensions)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return false;
    const QStringView ext = QStringView(name).mid(dot + 1);
    return std::any_of(extensions.begin(), extensions.end(), [ext](const QString& e) {
        return !e.isEmpty() && ext.compare(e, Qt::CaseInsensitive) == 0;
    });
}

// Depth-first, with entries in case-insensitive name order. Relative paths use backslashes, and
// the top folder's relative path is a null QString. Once the shared count passes LookEntries, each
// level stops at its next entry.
void WalkFolder(Walk& walk, const QString& host, const QString& relative, int depth)
{
    const QFileInfoList entries = QDir(host).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                                           QDir::Name | QDir::IgnoreCase);
    const QString logName = QString::fromLatin1(Capture::RecordLog);
    const QString backupName = QString::fromLatin1(Capture::BackupLog);
    for (const QFileInfo& entry : entries) {
        if (++walk.entries > LookEntries) return;
        const QString name = entry.fileName();
        const QString childRelative = relative.isEmpty() ? name : relative + u'\\' + name;
        if (entry.isDir()) {
            // Among folders with this name, the one holding the most reservation files is kept; on
            // a tie the first one found stays.
            if (name.compare(QLatin1String(Capture::ScheduleFolder), Qt::CaseInsensitive) == 0) {
                const int count =
                    int(QDir(entry.filePath())
                            .entryList({QString::fromLatin1(Capture::ReservationPattern)}, QDir::Files)
                            .size());
                if (count > walk.look.reservations) {
                    walk.look.reservations = count;
                    walk.look.scheduleFolder = childRelative;
                }
            }
            // The top folder is depth 0, so folders down to depth 3, four levels in all, are
            // listed.
            if (depth < LookDepth) WalkFolder(walk, entry.filePath(), childRelative, depth + 1);
            continue;
        }
        // Only the first log file found is recorded.
        if (walk.look.logFolder.isNull() && (name.compare(logName, Qt::CaseInsensitive) == 0 ||
                                             name.compare(backupName, Qt::CaseInsensitive) == 0))
            walk.look.logFolder = relative.isNull() ? QStringLiteral("") : relative;
        if (HasAnyExtension(name, walk.extensions)) {
            ++walk.look.recordings;
            ++walk.perFolder[relative];
        }
    }
}

} // namespace

// Each backslash-separated part is appended with "/". When that exact name is missing, the first
// case-insensitive match in the folder is used instead. With no match, the spelling given is kept
// and later parts build on it.
QString ResolveCaseless(const QString& base, const QString& relative)
{
    QString path = base;
    for (const QString& part : relative.split(u'\\', Qt::SkipEmptyParts)) {
        QString next = path.endsWith(u'/') ? path + part : path + u'/' + part;
        if (!QFileInfo::exists(next)) {
            for (const QString& name :
                 QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
                if (name.compare(part, Qt::CaseInsensitive) == 0) {
                    next = path.endsWith(u'/') ? path + name : path + u'/' + name;
                    break;
                }
            }
        }
        path = next;
    }
    return path;
}

namespace {

// String and expandable-string values are decoded as little-endian UTF-16 up to the first zero
// unit, and an odd last byte is ignored. A missing value or any other type gives a null text.
QString RegText(const platform::RegistryStore& store, platform::RegistryRoot root, const char* key,
                const char* name)
{
    const platform::RegistryValue* value =
        store.Find(root, QString::fromLatin1(key), QString::fromLatin1(name));
    if (!value || (value->type != platform::RegSz && value->type != platform::RegExpandSz)) return QString();
    QString text;
    for (qsizetype i = 0; i + 1 < value->data.size(); i += 2) {
        const char16_t unit = char16_t(uchar(value->data[i]) | uchar(value->data[i + 1]) << 8);
        if (unit == 0) break;
        text += QChar(unit);
    }
    return text;
}

} // namespace

// Absolute mount points other than "/" are kept in mount-table order, each point once.
QStringList MountPoints(const QByteArray& procMounts)
{
    QStringList points;
    for (const platform::Mount& mount : platform::ParseMounts(procMounts)) {
        // The desktop's network mounts are the folders below its gvfs mount, and an smbnetfs
        // mount's shares two levels below it: CandidateFolders finds them there.
        if (!MountTypes.contains(mount.type)) continue;
        const QString& point = mount.point;
        if (point.startsWith(u'/') && point != u"/" && !points.contains(point)) points.append(point);
    }
    return points;
}

// For user "u" and uid 1000 this gives "/media/u", "/run/media/u", "/mnt" and
// "/run/user/1000/gvfs". An empty user leaves out the first two.
QStringList MountParents(const QString& user, uint uid)
{
    QStringList parents;
    if (!user.isEmpty()) {
        parents << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    }
    parents << QStringLiteral("/mnt") << QStringLiteral("/run/user/%1/gvfs").arg(uid);
    return parents;
}

// Mount points come first, then each subfolder of every parent, then every share below each server
// of an smbnetfs mount. Folders already listed are skipped, and a parent that cannot be listed
// adds nothing.
QStringList CandidateFolders(const QByteArray& procMounts, const QStringList& parents)
{
    QStringList folders = MountPoints(procMounts);
    const auto addBelow = [&folders](const QString& parent) {
        for (const QString& name : QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString folder = parent + u'/' + name;
            if (!folders.contains(folder)) folders.append(folder);
        }
    };
    for (const QString& parent : parents)
        addBelow(parent);
    // smbnetfs lists the servers it knows of, and below each its shares.
    for (const platform::Mount& mount : platform::ParseMounts(procMounts)) {
        if (mount.type != platform::SmbnetfsType) continue;
        for (const QString& server :
             QDir(mount.point).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            addBelow(mount.point + u'/' + server);
    }
    return folders;
}

// The parts that were found are joined in a fixed order; when none were found, a single fallback
// text is given instead.
QString CaptureLook::Summary() const
{
    QStringList parts;
    if (recordings > 0) parts << QStringLiteral("録画 %1 本").arg(recordings);
    if (!logFolder.isNull()) parts << QStringLiteral("録画ログ");
    if (reservations > 0) parts << QStringLiteral("予約 %1 件").arg(reservations);
    return parts.isEmpty() ? QStringLiteral("録画は見つかりません") : parts.join(QStringLiteral("、"));
}

// The recording folder is the relative folder with the most matching files. On a tie the smaller
// key wins by QString ordering, so the top folder, whose key is empty, wins any tie it takes part
// in.
CaptureLook LookAtFolder(const QString& hostFolder, const QStringList& extensions)
{
    Walk walk;
    walk.extensions = extensions;
    WalkFolder(walk, hostFolder, QString(), 0);
    int most = 0;
    for (auto it = walk.perFolder.cbegin(); it != walk.perFolder.cend(); ++it) {
        if (it.value() > most || (it.value() == most && it.key() < walk.look.recordingFolder)) {
            most = it.value();
            walk.look.recordingFolder = it.key();
        }
    }
    return walk.look;
}

// Checked in order, so only the first failing condition is reported. A negative freeBytes leaves
// out the free space.
QString FolderState::Text() const
{
    if (!exists) return QStringLiteral("フォルダがありません");
    if (!isDir) return QStringLiteral("フォルダではありません");
    if (!readable) return QStringLiteral("読み取れません");
    if (freeBytes < 0) return QStringLiteral("読めます");
    return QStringLiteral("読めます (空き %1)").arg(QLocale::c().formattedDataSize(freeBytes, 1));
}

// Each flag requires the one before it. Readable needs both read and search permission. The free
// space is the blocks available to unprivileged users times the fragment size, left at its default
// when statvfs fails.
FolderState CheckFolder(const QString& hostFolder)
{
    FolderState state;
    const QFileInfo info(hostFolder);
    state.exists = !hostFolder.isEmpty() && info.exists();
    state.isDir = state.exists && info.isDir();
    const QByteArray path = QFile::encodeName(hostFolder);
    state.readable = state.isDir && ::access(path.constData(), R_OK | X_OK) == 0;
    struct statvfs fs;
    if (state.readable && ::statvfs(path.constData(), &fs) == 0)
        state.freeBytes = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    return state;
}

// "c" and " d: " give "C:" and "D:", while "cd", "1:" and "" give "". The letter is upper-cased
// before the A to Z check.
QString NormalDrive(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 2 || (t.size() == 2 && t[1] != u':')) return QString();
    const QChar letter = t[0].toUpper();
    if (letter < u'A' || letter > u'Z') return QString();
    return QString(letter) + u':';
}

// Only the first problem found is reported, in row order, checking in turn the drive name, a
// repeated drive, an empty folder and a non-absolute folder. An empty text means the table is
// usable.
QString DriveTableProblem(const QList<DriveRow>& rows)
{
    QSet<QString> seen;
    for (const DriveRow& row : rows) {
        const QString drive = NormalDrive(row.first);
        if (drive.isEmpty())
            return QStringLiteral("「%1」はドライブ名ではありません (A: から Z: のどれか)。").arg(row.first);
        if (seen.contains(drive)) return QStringLiteral("ドライブ %1 が 2 回あります。").arg(drive);
        seen.insert(drive);
        if (row.second.trimmed().isEmpty())
            return QStringLiteral("ドライブ %1 のフォルダがありません。").arg(drive);
        if (!QDir::isAbsolutePath(row.second.trimmed()))
            return QStringLiteral("ドライブ %1 のフォルダ「%2」は / で始まるフォルダではありません。")
                .arg(drive, row.second);
    }
    return QString();
}

// The first letter from D: to Z: that no row uses; A: to C: are never offered, and "" is returned
// when all are taken.
QString FreeDrive(const QList<DriveRow>& rows)
{
    for (char16_t c = u'D'; c <= u'Z'; ++c) {
        const QString drive = QString(QChar(c)) + u':';
        if (std::none_of(rows.begin(), rows.end(),
                         [&](const DriveRow& r) { return NormalDrive(r.first) == drive; }))
            return drive;
    }
    return QString();
}

// Fails fast on empty content and on odd-length content that begins with the UTF-16 little-endian
// byte-order mark, then parses into a local store. Finding any one of the folders or quality
// values is enough to pass.
ExportCheck CheckExport(const QByteArray& content)
{
    ExportCheck check;
    if (content.isEmpty()) {
        check.problem = QStringLiteral("空のファイルです。");
        return check;
    }
    if (content.startsWith("\xFF\xFE") && content.size() % 2 != 0) {
        check.problem = QStringLiteral("UTF-16 のファイルが途中で切れています (長さが奇数)。");
        return check;
    }
    platform::RegistryStore store;
    const auto result = platform::RegExportParser::Parse(content, store);
    if (!result.isExport) {
        check.problem = QStringLiteral("レジストリの書き出しファイル (.reg) ではありません。");
        return check;
    }
    using platform::RegistryRoot;
    check.recordingFolder =
        RegText(store, RegistryRoot::CurrentUser, Capture::SchedulerKey, Capture::SchedulerDirectory);
    check.installFolder =
        RegText(store, RegistryRoot::LocalMachine, Capture::InstallKey, Capture::InstallPath);
    check.logFolder = RegText(store, RegistryRoot::LocalMachine, Capture::InstallKey, Capture::LogPath);
    for (const char* name : {Capture::CodingMode, Capture::AudioBitrate, Capture::VideoBitrate,
                             Capture::TimeShiftQuality, Capture::VideoCDMode}) {
        const platform::RegistryValue* value = store.Find(
            RegistryRoot::CurrentUser, QString::fromLatin1(Capture::RecorderKey), QString::fromLatin1(name));
        // Values longer than four bytes are skipped; shorter ones are assembled little-endian, so
        // a two-byte value reads as its low 16 bits.
        if (!value || value->type != platform::RegDword || value->data.size() > 4) continue;
        quint32 number = 0;
        for (qsizetype i = value->data.size() - 1; i >= 0; --i)
            number = number << 8 | uchar(value->data[i]);
        check.quality.append({QString::fromLatin1(name), qint32(number)});
    }
    if (check.recordingFolder.isEmpty() && check.installFolder.isEmpty() && check.logFolder.isEmpty() &&
        check.quality.isEmpty())
        check.problem =
            QStringLiteral("キャプチャソフトの設定 (Software\\Canopus\\MTV1000 など) が含まれていません。");
    return check;
}

// With row ("D:", "/mnt/d/") and path "D:\Rec\a.ts", driveFolder is "/mnt/d", rest is "\Rec\a.ts"
// and host is "/mnt/d/Rec/a.ts". The first row with that drive wins.
MappedPath MapThrough(const QList<DriveRow>& rows, const QString& windowsPath)
{
    MappedPath mapped;
    const QString drive = NormalDrive(windowsPath.left(2));
    // The size test is needed because left(2) of "D" is just "D", which NormalDrive would still
    // accept as "D:".
    if (windowsPath.size() < 2 || drive.isEmpty()) {
        mapped.problem = QStringLiteral("ドライブ名のないパスです");
        return mapped;
    }
    for (const DriveRow& row : rows) {
        if (NormalDrive(row.first) != drive) continue;
        mapped.driveFolder = QDir::cleanPath(row.second.trimmed());
        mapped.rest = windowsPath.mid(2);
        mapped.host = QDir::cleanPath(mapped.driveFolder + u'/' +
                                      mapped.rest.split(u'\\', Qt::SkipEmptyParts).join(u'/'));
        return mapped;
    }
    mapped.problem = QStringLiteral("ドライブ %1 が割り当てられていません").arg(drive);
    return mapped;
}

} // namespace SetupCheck
