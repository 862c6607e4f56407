// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/foldertree.h"

#include "platform/paths.h"

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace platform {
namespace {

// Deleter for DirHandle, so each opened stream is closed when the handle leaves scope, including
// on the early returns below.
struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle OpenDir(const QString& hostFolder)
{
    return DirHandle(::opendir(QFile::encodeName(hostFolder).constData()));
}

// Opens the child relative to the parent's descriptor, so it is the entry just read from that
// parent and not whatever a rebuilt path names now. The descriptor is closed here only when
// fdopendir fails; after success the DIR stream owns it.
DirHandle OpenChildDir(DIR* parent, const char* name)
{
    const int fd = ::openat(::dirfd(parent), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
    return DirHandle(dir);
}

// d_type answers without a system call; only links and file systems that report DT_UNKNOWN need
// fstatat, which follows links (flags 0), so a link to a folder counts as a folder.
bool IsFolderEntry(DIR* dir, const dirent* entry)
{
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
    struct stat st;
    return ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// A visible name: not hidden, not "." or "..", and one the program can write and find again.
bool VisibleName(const char* raw, QString& name)
{
    // A leading dot covers hidden names as well as "." and "..".
    if (raw[0] == '.') return false;
    name = QFile::decodeName(raw);
    if (name.contains(u'\\')) return false;
    // A name whose bytes change on a decode and encode round trip could not be opened again by the
    // decoded name, so it is left out.
    return QFile::encodeName(name) == raw;
}

bool HasVisibleSubfolder(DIR* dir)
{
    QString name;
    while (const dirent* entry = ::readdir(dir)) {
        if (VisibleName(entry->d_name, name) && IsFolderEntry(dir, entry)) return true;
    }
    return false;
}

// File systems whose folders count their subfolders in the link count: a folder with 2 links
// has none, and need not be opened to know it. Others (btrfs, FUSE, network) are always opened.
bool LinksCountSubfolders(DIR* dir)
{
    struct statfs fs;
    // When fstatfs fails, the caller opens each subfolder instead of trusting link counts.
    if (::fstatfs(::dirfd(dir), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x01021994UL: // tmpfs
    case 0x58465342UL: // xfs
        return true;
    default:
        return false;
    }
}

bool Exists(const QString& host)
{
    struct stat st;
    return ::stat(QFile::encodeName(host).constData(), &st) == 0;
}

} // namespace

QString NormalizePath(const QString& path)
{
    const QString p0 = path.trimmed();
    // Short input gets no disk lookup: "c:" becomes "C:\" through the added backslash and the
    // upper-cased drive letter.
    if (p0.size() < 4) {
        QString short_ = p0.endsWith(u'\\') ? p0 : p0 + u'\\';
        if (short_.size() >= 2 && short_[1] == u':') short_[0] = short_[0].toUpper();
        return short_;
    }
    const QString p = p0.endsWith(u'\\') ? p0 : p0 + u'\\';
    const qsizetype colon = p.indexOf(u':');
    // Without a drive colon, the path is returned with only the trailing backslash.
    if (colon < 0) return p;
    QString result = p.left(colon + 1).toUpper();
    for (qsizetype i = 3; i < p.size(); ++i) {
        if (p[i] != u'\\') continue;
        const QString prefix = p.left(i);
        const QString component = prefix.mid(prefix.lastIndexOf(u'\\') + 1);
        // An empty component (from a doubled backslash), "." or ".." ends the walk, keeping what
        // was built so far.
        if (component.isEmpty() || component == u"." || component == u"..") break;
        const QString host = ToHost(prefix);
        if (host.isEmpty() || !Exists(host)) break;
        const QString found = QFileInfo(host).fileName();
        if (found.isEmpty()) break;
        result += u'\\' + found;
    }
    // When the first component is missing, the result is just the drive, e.g. "C:", which becomes
    // "C:\".
    if (!result.endsWith(u'\\')) result += u'\\';
    return result;
}

QVector<Subfolder> ListSubfolders(const QString& windowsFolder, bool probe)
{
    QVector<Subfolder> folders;
    const QString host = ToHost(windowsFolder);
    if (host.isEmpty()) return folders;
    const DirHandle dir = OpenDir(host);
    if (!dir) return folders;
    // Link counts are used only when probing, and only on the file systems named in
    // LinksCountSubfolders.
    const bool links = probe && LinksCountSubfolders(dir.get());
    QString name;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!VisibleName(entry->d_name, name)) continue;
        Subfolder folder{name, false};
        if (links) {
            // A d_type that already names a non-folder skips the entry without a stat.
            if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
            struct stat st;
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode)) continue;
            // Two links (its entry in the parent and its own ".") means no subfolders, so
            // hasSubfolders stays false without opening it.
            if (st.st_nlink == 2) {
                folders.append(folder);
                continue;
            }
        } else if (!IsFolderEntry(dir.get(), entry)) {
            continue;
        }
        if (probe) {
            const DirHandle child = OpenChildDir(dir.get(), entry->d_name);
            // A child that cannot be opened counts as having no subfolders.
            folder.hasSubfolders = child && HasVisibleSubfolder(child.get());
        }
        folders.append(folder);
    }
    return folders;
}

bool HasSubfolders(const QString& windowsFolder)
{
    const QString host = ToHost(windowsFolder);
    if (host.isEmpty()) return false;
    const DirHandle dir = OpenDir(host);
    return dir && HasVisibleSubfolder(dir.get());
}

bool CanListFolder(const QString& windowsFolder, FolderError* error)
{
    const QString host = ToHost(windowsFolder);
    // A path with no host mapping is reported as ENODEV, which maps to the device-not-ready case
    // below.
    int err = ENODEV;
    if (!host.isEmpty()) {
        // Only opening is tried; the temporary handle is closed at once.
        if (OpenDir(host)) return true;
        err = errno;
    }
    if (!error) return false;
    // The runtime's file error numbers, which the message shows in hex.
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        *error = {76, QStringLiteral("パスが見つかりません。")};
        break;
    case EACCES:
    case EPERM:
        *error = {70, QStringLiteral("アクセスできません。")};
        break;
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
    case EIO:
        *error = {68, QStringLiteral("デバイスが準備されていません。")};
        break;
    default:
        *error = {75, QStringLiteral("パス名が無効です。")};
        break;
    }
    return false;
}

} // namespace platform
