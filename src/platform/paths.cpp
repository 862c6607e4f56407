// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/paths.h"

#include "platform/diskcalls.h"
#include "platform/mounts.h"
#include "platform/placedviews.h"

#include "platform/foldercaseindex.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {
namespace {

// Sorted by drive letter; folders absolute and cleaned. The slow copier's thread resolves
// paths too: the map is read through Drives().
QList<QPair<QString, QString>> g_drives;
std::mutex g_drivesMutex;
// Bumped when the map changes: every thread's case index starts afresh.
std::atomic<int> g_mapGeneration{0};

QList<QPair<QString, QString>> Drives()
{
    const std::lock_guard lock(g_drivesMutex);
    return g_drives;
}

QString NormalizeDrive(const QString& drive)
{
    if (drive.size() < 2 || drive[1] != u':' || !drive[0].isLetter() || drive[0].unicode() > 0x7f)
        return QString();
    return drive.left(1).toUpper() + u':';
}

QString CleanHostFolder(const QString& folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// The host folder of a drive. "Z:" stays "/" unless the map says otherwise, so that the
// program's own folder and anything outside the mapped drives still has a name.
QString DriveFolder(const QString& drive)
{
    const auto drives = Drives();
    for (const auto& entry : drives) {
        if (entry.first == drive) return entry.second;
    }
    return drive == u"Z:" ? QStringLiteral("/") : QString();
}

QList<QPair<QString, QString>> EffectiveDrives()
{
    QList<QPair<QString, QString>> drives = Drives();
    if (DriveFolder(QStringLiteral("Z:")) == u"/" &&
        std::none_of(drives.begin(), drives.end(), [](const auto& d) { return d.first == u"Z:"; }))
        drives.append({QStringLiteral("Z:"), QStringLiteral("/")});
    return drives;
}

QString ChildPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

bool EntryExists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

FolderCaseIndex& CaseIndex()
{
    // One per thread: its listings are kept without a lock.
    thread_local FolderCaseIndex index;
    thread_local int generation = 0;
    const int now = g_mapGeneration.load(std::memory_order_acquire);
    if (generation != now) {
        index.Clear();
        generation = now;
    }
    return index;
}

QDateTime ToLocal(const QDateTime& time)
{
    return time.isValid() ? time.toLocalTime() : time;
}

// A name holding "\" has no Windows path: listing it would invent a file nobody can reach.
bool IsWindowsName(QStringView name)
{
    return !name.contains(u'\\');
}

qint64 Milliseconds(const struct statx_timestamp& t)
{
    const qint64 ms = qint64(t.tv_nsec) / 1000000;
    return qint64(t.tv_sec) * 1000 + ms;
}

// The permission check the kernel would make for a plain open for reading, from bits the stat
// already gave: the size of a file nobody may read stays unknown, as it was when files were opened.
bool MayRead(const struct statx& sx)
{
    struct Identity
    {
        uid_t uid = ::geteuid();
        gid_t gid = ::getegid();
        QVector<gid_t> groups;
        Identity()
        {
            const int n = ::getgroups(0, nullptr);
            if (n > 0) {
                groups.resize(n);
                groups.resize(std::max(0, ::getgroups(n, groups.data())));
            }
        }
    };
    static const Identity self;
    if (self.uid == 0) return true;
    if (sx.stx_uid == self.uid) return sx.stx_mode & S_IRUSR;
    if (sx.stx_gid == self.gid || self.groups.contains(sx.stx_gid)) return sx.stx_mode & S_IRGRP;
    return sx.stx_mode & S_IROTH;
}

} // namespace

void SetDriveMap(const QList<QPair<QString, QString>>& drives)
{
    QList<QPair<QString, QString>> map;
    for (const auto& entry : drives) {
        const QString drive = NormalizeDrive(entry.first);
        if (drive.isEmpty() || entry.first.size() > 3 || !QDir::isAbsolutePath(entry.second)) continue;
        if (std::any_of(map.begin(), map.end(), [&](const auto& d) { return d.first == drive; }))
            continue; // the first entry for a drive wins
        map.append({drive, CleanHostFolder(entry.second)});
    }
    std::sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    {
        const std::lock_guard lock(g_drivesMutex);
        g_drives = map;
    }
    g_mapGeneration.fetch_add(1, std::memory_order_release);
}

QList<QPair<QString, QString>> DriveMap()
{
    return Drives();
}

QString ToHost(const QString& windowsPath)
{
    if (windowsPath.startsWith(u'/')) return windowsPath;
    const QString drive = NormalizeDrive(windowsPath);
    if (drive.isEmpty() || windowsPath.contains(QChar(0))) return QString();
    QString current = DriveFolder(drive);
    if (current.isEmpty()) return QString();

    QStringList resolved;
    for (const QString& part : windowsPath.mid(2).split(u'\\', Qt::SkipEmptyParts)) {
        for (const QString& piece : part.split(u'/', Qt::SkipEmptyParts)) {
            if (piece == u".") continue;
            if (piece == u"..") {
                // Never above the drive's folder, as Windows never goes above a root.
                if (!resolved.isEmpty()) resolved.removeLast();
                continue;
            }
            resolved.append(piece);
        }
    }

    // Once a component is missing the rest cannot exist either: no more listings.
    bool missing = false;
    for (const QString& part : std::as_const(resolved)) {
        const QString exact = ChildPath(current, part);
        if (!missing && !EntryExists(exact)) {
            const QString found = CaseIndex().Find(current, part);
            if (!found.isEmpty()) {
                current = ChildPath(current, found);
                continue;
            }
            missing = true;
        }
        current = exact;
    }
    return current;
}

QString ToWindows(const QString& hostPath)
{
    if (hostPath.isEmpty()) return QString();
    const QString path = CleanHostFolder(hostPath);
    QString bestDrive, bestFolder;
    for (const auto& entry : EffectiveDrives()) {
        const QString& folder = entry.second;
        const bool inside = folder == u"/" || path == folder || path.startsWith(folder + u'/');
        if (inside && (bestDrive.isEmpty() || folder.size() > bestFolder.size())) {
            bestDrive = entry.first;
            bestFolder = entry.second;
        }
    }
    if (bestDrive.isEmpty()) return QString();
    QString rest = path.mid(bestFolder == u"/" ? 1 : bestFolder.size() + 1);
    rest.replace(u'/', u'\\');
    return bestDrive + u'\\' + rest;
}

QStringList LogicalDrives()
{
    QStringList drives;
    const auto map = Drives();
    if (map.isEmpty()) drives.append(QStringLiteral("Z:\\"));
    for (const auto& entry : map)
        drives.append(entry.first + u'\\');
    return drives;
}

QString DriveDisplayName(const QString& drive)
{
    const QString letter = NormalizeDrive(drive);
    if (letter.isEmpty()) return QString();
    const QString folder = DriveFolder(letter);
    if (folder.isEmpty()) return QString();
    QString name = folder == u"/" ? QStringLiteral("/") : QFileInfo(folder).fileName();
    const ShareName share = ShareOfFolder(folder, ParseMounts(ReadMountTable()));
    if (share.IsShare()) name = share.share + QStringLiteral(" on ") + share.server;
    return name + QStringLiteral(" (") + letter + u')';
}

FileStat Stat(const QString& windowsPath)
{
    FileStat result;
    const QString host = ToHost(windowsPath);
    if (host.isEmpty()) return result;
    const QFileInfo info(host);
    if (!info.exists()) return result;
    result.exists = true;
    result.isDir = info.isDir();
    result.isFile = info.isFile();
    result.hidden = info.fileName().startsWith(u'.');
    result.size = result.isDir ? 0 : info.size();
    result.lastWrite = ToLocal(info.lastModified());
    const QDateTime birth = info.birthTime();
    result.creation = birth.isValid() ? ToLocal(birth) : result.lastWrite;
    result.lastAccess = ToLocal(info.lastRead());
    if (!result.lastAccess.isValid()) result.lastAccess = result.lastWrite;
    return result;
}

bool FileExists(const QString& windowsPath)
{
    const FileStat st = Stat(windowsPath);
    return st.exists && !st.isDir;
}

bool FolderExists(const QString& windowsPath)
{
    const FileStat st = Stat(windowsPath);
    return st.exists && st.isDir;
}

bool SetTimes(const QString& windowsPath, const QDateTime& /*creation*/, const QDateTime& lastWrite,
              const QDateTime& lastAccess)
{
    // Linux keeps no settable creation time; leaving it alone is no failure.
    const QString host = ToHost(windowsPath);
    if (host.isEmpty()) return false;
    auto toSpec = [](const QDateTime& time) {
        struct timespec spec
        {
        };
        if (!time.isValid()) {
            spec.tv_nsec = UTIME_OMIT;
            return spec;
        }
        const qint64 ms = time.toMSecsSinceEpoch();
        spec.tv_sec = time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
        spec.tv_nsec = long(ms - qint64(spec.tv_sec) * 1000) * 1000000L;
        return spec;
    };
    const struct timespec times[2] = {toSpec(lastAccess), toSpec(lastWrite)};
    return ::utimensat(AT_FDCWD, QFile::encodeName(host).constData(), times, 0) == 0;
}

QStringList ListFiles(const QString& windowsFolder, const QString& ext)
{
    QStringList names;
    const QString host = ToHost(windowsFolder);
    if (host.isEmpty()) return names;
    const QString wanted = ext.startsWith(u'.') ? ext.mid(1) : ext;
    const bool every = wanted == u"*";
    QDirIterator it(host, QDir::Files);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.startsWith(u'.') || !IsWindowsName(name)) continue;
        if (!every) {
            const qsizetype dot = name.lastIndexOf(u'.');
            const QStringView nameExt = dot < 0 ? QStringView() : QStringView(name).mid(dot + 1);
            if (nameExt.compare(wanted, Qt::CaseInsensitive) != 0) continue;
        }
        names.append(name);
    }
    return names;
}

bool HasExtension(QStringView name, QStringView ext)
{
    if (ext.startsWith(u'.')) ext = ext.mid(1);
    if (ext == u"*") return true;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QStringView nameExt = dot < 0 ? QStringView() : name.mid(dot + 1);
    return nameExt.compare(ext, Qt::CaseInsensitive) == 0;
}

void FolderFiles::clear()
{
    m_files = QVector<FolderFile>();
    m_names = QString();
}

void FolderFiles::Reserve(qsizetype files, qsizetype nameChars)
{
    m_files.reserve(files);
    m_names.reserve(nameChars);
}

FolderFile& FolderFiles::Append(QStringView name)
{
    // Its size for now: where it lies is settled once the names no longer move.
    m_names.append(name);
    FolderFile& file = m_files.emplace_back();
    file.name = QStringView(m_names.constData(), name.size());
    return file;
}

void FolderFiles::Finish()
{
    // Room taken but never written costs no memory: only a guess far off is given back, as
    // giving it back copies what is kept.
    if (m_files.capacity() > m_files.size() * 4 + 4096) m_files.squeeze();
    if (m_names.capacity() > m_names.size() * 4 + 65536) m_names.squeeze();
    PlaceViews(m_files, &FolderFile::name, m_names);
}

bool ScanFolder(const QString& windowsFolder, const QStringList& exts, FolderFiles& files)
{
    files.clear();
    const QString host = ToHost(windowsFolder);
    if (host.isEmpty()) return false;
    return ScanHostFolder(host, exts, files, nullptr);
}

namespace {

// File systems whose every change on this machine reaches inotify. Network and FUSE file
// systems are left out: a change made elsewhere is never reported.
bool IsLocalFileSystem(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0x01021994UL: // tmpfs
    case 0xF2F52010UL: // f2fs
    case 0x3153464AUL: // jfs
    case 0x2FC12FC1UL: // zfs
    case 0x2011BAB0UL: // exfat
    case 0x4D44UL:     // vfat
    case 0x5346544EUL: // ntfs
    case 0x7366746EUL: // ntfs3
        return true;
    default:
        return false;
    }
}

void Identify(const struct statx& sx, FolderIdentity& identity)
{
    identity.device = (quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    identity.inode = sx.stx_ino;
    identity.lastWriteNs = qint64(sx.stx_mtime.tv_sec) * 1000000000LL + sx.stx_mtime.tv_nsec;
}

} // namespace

bool IdentifyFolder(const QString& hostFolder, FolderIdentity& identity)
{
    struct statx sx;
    if (::statx(AT_FDCWD, QFile::encodeName(hostFolder).constData(), AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_INO | STATX_MTIME, &sx) != 0 ||
        !S_ISDIR(sx.stx_mode))
        return false;
    Identify(sx, identity);
    return true;
}

bool ScanHostFolder(const QString& hostFolder, const QStringList& exts, FolderFiles& files,
                    FolderIdentity* identity)
{
    files.clear();
    const int fd = ::open(QFile::encodeName(hostFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (identity) {
        struct statx sx;
        if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_INO | STATX_MTIME,
                    &sx) == 0) {
            Identify(sx, *identity);
            identity->localFiles = IsLocalFileSystem(fd);
        }
        identity->plainFiles = true;
    }
    // Room for the files at once, guessed from the folder's size (local file systems give a
    // folder some 16 bytes or more for each name), so that a big folder's listing is not
    // copied again and again while it grows.
    struct stat folder;
    if (::fstat(fd, &folder) == 0 && folder.st_size > 0) {
        const qsizetype expected = qsizetype(std::min<qint64>(qint64(folder.st_size) / 16, 1 << 20));
        files.Reserve(expected, expected * 24);
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    auto wanted = [&exts](QStringView name) {
        return std::any_of(exts.cbegin(), exts.cend(),
                           [name](const QString& e) { return HasExtension(name, e); });
    };
    constexpr unsigned Mask =
        STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    while (const struct dirent* entry = ::readdir(dir)) {
        DiskAlive();
        const unsigned char type = entry->d_type;
        // Devices, pipes and sockets are no recordings; a pipe must never be opened either.
        if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) continue;
        if (entry->d_name[0] == '.') continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!IsWindowsName(name) || !wanted(name)) continue;
        if (identity && type != DT_REG) identity->plainFiles = false;
        struct statx sx;
        const bool stated = ::statx(fd, entry->d_name, AT_STATX_SYNC_AS_STAT, Mask, &sx) == 0;
        // A file replaced by something else since the listing keeps its place, without a size;
        // a dangling link, or something of unknown kind that went away, is left out.
        if (type != DT_REG && (stated ? !S_ISREG(sx.stx_mode) : true)) continue;
        FolderFile& file = files.Append(name);
        if (stated) {
            file.stated = true;
            file.readable = S_ISREG(sx.stx_mode) && MayRead(sx);
            file.size = qint64(sx.stx_size);
            file.lastWriteMs = Milliseconds(sx.stx_mtime);
            file.creationMs = (sx.stx_mask & STATX_BTIME) ? Milliseconds(sx.stx_btime) : file.lastWriteMs;
        }
    }
    ::closedir(dir);
    files.Finish();
    return true;
}

QStringList ListFolders(const QString& windowsFolder)
{
    QStringList names;
    const QString host = ToHost(windowsFolder);
    if (host.isEmpty()) return names;
    QDirIterator it(host, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (!it.fileName().startsWith(u'.')) names.append(it.fileName());
    }
    return names;
}

bool DiskSpace(const QString& windowsRoot, qint64& total, qint64& free)
{
    const QString host = ToHost(windowsRoot);
    if (host.isEmpty()) return false;
    struct statvfs vfs;
    if (::statvfs(QFile::encodeName(host).constData(), &vfs) != 0) return false;
    total = qint64(vfs.f_blocks) * qint64(vfs.f_frsize);
    free = qint64(vfs.f_bfree) * qint64(vfs.f_frsize);
    return true;
}

QString ProgramFolderHost()
{
    const QString home = qEnvironmentVariable("TOLMARIS_HOME");
    if (!home.isEmpty()) return CleanHostFolder(home);
    // Decided once: a data file saved later beside the executable must not move the folder.
    static const QString folder = [] {
        const QString exe = CleanHostFolder(
            QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath());
        if (QFileInfo(exe + QStringLiteral("/Tolmaris.ini")).isFile()) return exe;
        QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (data.isEmpty()) return exe;
        return CleanHostFolder(data);
    }();
    return folder;
}

QString ProgramFolder()
{
    QString rest = ProgramFolderHost().mid(1);
    rest.replace(u'/', u'\\');
    return QStringLiteral("Z:\\") + rest;
}

QString ProgramFileHost(const QString& windowsPath)
{
    const QString folder = ProgramFolder();
    if (!windowsPath.startsWith(folder, Qt::CaseInsensitive)) return QString();
    QStringView rest = QStringView(windowsPath).mid(folder.size());
    if (!rest.isEmpty() && !rest.startsWith(u'\\') && !folder.endsWith(u'\\')) return QString();
    QString host = ProgramFolderHost();
    for (QStringView part : rest.tokenize(u'\\', Qt::SkipEmptyParts)) {
        if (part == u"." || part == u".." || part.contains(u'/')) return QString();
        host = ChildPath(host, part.toString());
    }
    return host;
}

} // namespace platform
