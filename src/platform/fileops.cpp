// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fileops.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace platform {
namespace {

bool StatHost(const QString& host, struct stat& st)
{
    return !host.isEmpty() && ::stat(QFile::encodeName(host).constData(), &st) == 0;
}

// Network clients number a file by the name asked for (smbnetfs, GVfs): the target that a
// case-only rename finds on a share that ignores case is the file itself when the folder holds
// no entry of exactly the target's name.
bool SpellingOfItself(const QString& fromHost, const QString& toHost)
{
    const QFileInfo from(fromHost), to(toHost);
    if (from.fileName().compare(to.fileName(), Qt::CaseInsensitive) != 0 || from.path() != to.path())
        return false;
    DIR* folder = ::opendir(QFile::encodeName(from.path()).constData());
    if (!folder) return false;
    const QByteArray target = QFile::encodeName(to.fileName());
    bool exact = false;
    while (const dirent* entry = ::readdir(folder))
        exact = exact || target == entry->d_name;
    ::closedir(folder);
    return !exact;
}

// For network clients that know neither a no-replace rename nor hard links (smbnetfs, GVfs):
// the target name is taken first by an exclusive create, which the server decides, and the
// rename then replaces only what was created here. Where even that cannot be made, the last
// look before a plain rename leaves a short race with another program creating that name.
int RenameOverClaim(const QByteArray& from, const QByteArray& to, bool folder)
{
    struct stat claim;
    bool claimed = false;
    if (folder) {
        claimed = ::mkdir(to.constData(), 0700) == 0;
    } else if (const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
               fd >= 0) {
        claimed = true;
        ::close(fd);
    }
    if (!claimed) {
        if (errno == EEXIST) return EEXIST;
        if (::lstat(to.constData(), &claim) == 0) return EEXIST;
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    }
    // Someone may have put a file of their own there since; it stays.
    const bool stillOurs = ::lstat(to.constData(), &claim) == 0 &&
                           (folder ? S_ISDIR(claim.st_mode) : S_ISREG(claim.st_mode) && claim.st_size == 0);
    if (!stillOurs) return EEXIST;
    if (::rename(from.constData(), to.constData()) == 0) return 0;
    const int error = errno;
    if ((folder ? ::rmdir(to.constData()) : ::unlink(to.constData())) != 0) return error;
    // A file system whose plain rename never replaces: with the claim given back, the rename
    // fails only for a name someone else has taken.
    if (error != EEXIST && error != ENOTEMPTY) return error;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

QString ToHostNew(const QString& windowsPath)
{
    QString path = windowsPath;
    while (path.size() > 3 && path.endsWith(u'\\'))
        path.chop(1);
    const qsizetype cut = path.lastIndexOf(u'\\');
    if (cut < 0) return QString();
    const QString name = path.mid(cut + 1);
    QString folder = ToHost(path.left(cut + 1));
    if (folder.isEmpty()) return QString();
    if (name.isEmpty()) return folder;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

int RenameNoReplaceHost(const QString& fromHost, const QString& toHost)
{
    if (fromHost.isEmpty() || toHost.isEmpty()) return ENOENT;
    const QByteArray from = QFile::encodeName(fromHost);
    const QByteArray to = QFile::encodeName(toHost);
    struct stat a, b;
    if (::lstat(from.constData(), &a) != 0) return errno;
    // A case-only rename on a file system that ignores case finds the file itself as target.
    if (::lstat(to.constData(), &b) == 0) {
        if (from != to &&
            ((a.st_dev == b.st_dev && a.st_ino == b.st_ino) || SpellingOfItself(fromHost, toHost)))
            return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
        return EEXIST;
    }
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    int error = errno;
    if (error != EINVAL && error != ENOSYS) return error;
    // File systems without RENAME_NOREPLACE: link refuses an existing name just as well.
    if (::link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) == 0) return 0;
        const int unlinkError = errno;
        ::unlink(to.constData());
        return unlinkError;
    }
    error = errno;
    if (error != EPERM && error != ENOSYS && error != EOPNOTSUPP && error != EMLINK) return error;
    return RenameOverClaim(from, to, S_ISDIR(a.st_mode));
}

namespace {

// A file a command acts on is the one its name says; another spelling of it is another file.
QString ExactHost(const QString& path)
{
    return path.startsWith(u'/') ? path : ToHostNew(path);
}

} // namespace

int RenameNoReplace(const QString& fromWindows, const QString& toWindows)
{
    return RenameNoReplaceHost(ExactHost(fromWindows), ToHostNew(toWindows));
}

int DeleteFile(const QString& windowsPath)
{
    const QString host = ExactHost(windowsPath);
    if (host.isEmpty()) return ENOENT;
    return ::unlink(QFile::encodeName(host).constData()) == 0 ? 0 : errno;
}

bool IsSameFileHost(const QString& hostA, const QString& hostB)
{
    struct stat a, b;
    return StatHost(hostA, a) && StatHost(hostB, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsSameFile(const QString& windowsA, const QString& windowsB)
{
    return IsSameFileHost(ToHost(windowsA), ToHost(windowsB));
}

QString ErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("ファイルが見つかりません。");
    case EEXIST:
        return QStringLiteral("同じ名前のファイルがあります。");
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが許可されていません。");
    case EROFS:
        return QStringLiteral("読み取り専用のドライブです。");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ディスクに空きがありません。");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます。");
    case EIO:
        return QStringLiteral("ディスクの読み書きでエラーが起きました。");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("ファイルは使用中です。");
    case EISDIR:
        return QStringLiteral("ファイルではなくフォルダです。");
    case ENOTDIR:
        return QStringLiteral("フォルダが見つかりません。");
    case ENAMETOOLONG:
        return QStringLiteral("名前が長すぎます。");
    case EXDEV:
        return QStringLiteral("別のドライブへは名前の変更で移せません。");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace platform
