// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fileops.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace platform {
namespace {

bool StatHost(const QString& host, struct stat& st)
{
    return !host.isEmpty() && ::stat(QFile::encodeName(host).constData(), &st) == 0;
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
        if (a.st_dev == b.st_dev && a.st_ino == b.st_ino && from != to)
            return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
        return EEXIST;
    }
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) return error;
    // File systems without RENAME_NOREPLACE: link refuses an existing name just as well.
    if (::link(from.constData(), to.constData()) != 0) return errno;
    if (::unlink(from.constData()) != 0) {
        const int unlinkError = errno;
        ::unlink(to.constData());
        return unlinkError;
    }
    return 0;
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
