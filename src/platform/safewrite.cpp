// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/safewrite.h"

#include "platform/fileops.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {
namespace {

int WriteAll(int fd, QByteArrayView bytes, off_t offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, size_t(bytes.size() - done), offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += n;
    }
    return 0;
}

// Writes the source's pieces one after the other from the start of the file; the size written
// goes to size.
int WriteSource(int fd, const ByteSource& source, off_t& size)
{
    int error = 0;
    size = 0;
    source([&](QByteArrayView piece) {
        error = WriteAll(fd, piece, size);
        size += off_t(piece.size());
        return error == 0;
    });
    return error;
}

mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The file already holds exactly these bytes: made durable, it needs no new copy. Reading it
// back costs far less than writing and syncing a new one.
bool AlreadyHolds(const QByteArray& path, const struct stat& st, const ByteSource& source)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Compared piece by piece: a big data file is not held twice.
    char held[64 * 1024];
    off_t done = 0;
    bool same = true;
    source([&](QByteArrayView piece) {
        same = same && done + off_t(piece.size()) <= st.st_size;
        while (same && !piece.isEmpty()) {
            const ssize_t n = ::read(fd, held, size_t(std::min<qsizetype>(piece.size(), sizeof held)));
            if (n < 0 && errno == EINTR) continue;
            same = n > 0 && std::memcmp(held, piece.data(), size_t(n)) == 0;
            if (!same) break;
            piece = piece.sliced(n);
            done += off_t(n);
        }
        return same;
    });
    char more = 0;
    same = same && done == st.st_size && ::read(fd, &more, 1) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    return same;
}

// The whole content, synced, in the user's cache folder (or the temporary folder); its path, or
// "" when it could not be written whole.
QString SideCopy(const QByteArray& path, const ByteSource& source, off_t size)
{
    QStringList folders;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) folders << cache + QStringLiteral("/tolmaris");
    folders << QDir::tempPath();
    for (const QString& folder : folders) {
        if (!QDir().mkpath(folder)) continue;
        QByteArray name = QFile::encodeName(folder + u'/' + QFileInfo(QFile::decodeName(path)).fileName()) +
                          ".saved.XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0) continue;
        off_t written = 0;
        int error = WriteSource(fd, source, written);
        if (!error && written != size) error = EIO;
        if (!error && ::fsync(fd) != 0) error = errno;
        if (::close(fd) != 0 && !error) error = errno;
        if (!error) return QFile::decodeName(name);
        ::unlink(name.constData());
    }
    return {};
}

QString InPlace(const QByteArray& path, const ByteSource& source)
{
    off_t size = 0;
    source([&size](QByteArrayView piece) {
        size += off_t(piece.size());
        return true;
    });
    // The old file is the only copy: a write that failed part-way would leave new lines in
    // front of old ones. So the whole new size must be known to fit before the first byte:
    // under the file-size limit, and reserved on the disk.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(size) > limit.rlim_cur)
        return ErrorText(EFBIG);
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return ErrorText(errno);
    // A disk that fails part-way (EIO) still tears the file: the new content is first kept
    // whole elsewhere, and stays there, named in the reason, when the write does not end.
    const QString side = SideCopy(path, source, size);
    if (side.isEmpty()) {
        ::close(fd);
        return QStringLiteral(
            "このフォルダには新しいファイルを作れず、内容の完全な写しを別の場所にも作れません。"
            "書き込みが途中で失敗するとデータファイルが壊れるため、書き換えませんでした。");
    }
    const auto dropSide = [&side] { ::unlink(QFile::encodeName(side).constData()); };
    int error = 0;
    // Reserved beyond the end, so that a refusal leaves the size as it was.
    if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0) error = errno;
    if (error == EOPNOTSUPP || error == ENOSYS) {
        ::close(fd);
        dropSide();
        return QStringLiteral(
            "このフォルダには新しいファイルを作れず、ドライブは書き込む領域を先に確保できません。"
            "書き込みが途中で失敗するとデータファイルが壊れるため、書き換えませんでした。");
    }
    off_t written = 0;
    if (!error) error = WriteSource(fd, source, written);
    if (!error && written != size) error = EIO; // the source gave other pieces the second time
    if (!error && ::ftruncate(fd, written) != 0) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error || written == 0) {
        // Nothing of the file was touched when the reservation itself failed.
        dropSide();
        return error ? ErrorText(error) : QString();
    }
    return ErrorText(error) + QStringLiteral("（保存する内容の完全な写しは %1 にあります）").arg(side);
}

} // namespace

QString ReplaceFile(const QString& hostPath, const QByteArray& bytes)
{
    return ReplaceFile(hostPath, [&bytes](const PieceSink& put) { put(bytes); });
}

QString ReplaceFile(const QString& hostPath, const ByteSource& source)
{
    const QByteArray path = QFile::encodeName(hostPath);
    struct stat st;
    const bool exists = ::stat(path.constData(), &st) == 0;
    if (!exists && errno != ENOENT) return ErrorText(errno);
    if (exists && S_ISDIR(st.st_mode)) return ErrorText(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) return QStringLiteral("not a regular file");
    if (exists && ::access(path.constData(), W_OK) != 0) return ErrorText(errno);
    if (exists && AlreadyHolds(path, st, source)) return QString();

    const QFileInfo info(hostPath);
    QByteArray temp = QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        // A folder closed to new files, or out of them: the old file can still take the bytes.
        if (exists) return InPlace(path, source);
        return ErrorText(errno);
    }
    off_t written = 0;
    int error = WriteSource(fd, source, written);
    if (!error && ::fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode()) != 0) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temp.constData(), path.constData()) != 0) error = errno;
    if (error) {
        ::unlink(temp.constData());
        return ErrorText(error);
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return QString();
}

} // namespace platform
