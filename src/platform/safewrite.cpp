#include "platform/safewrite.h"

#include "platform/fileops.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace platform {
namespace {

int WriteAll(int fd, const QByteArray& bytes, off_t offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += n;
    }
    return 0;
}

mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The file already holds exactly these bytes: made durable, it needs no new copy. Reading it
// back costs far less than writing and syncing a new one.
bool AlreadyHolds(const QByteArray& path, const struct stat& st, const QByteArray& bytes)
{
    if (st.st_size != off_t(bytes.size())) return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Compared piece by piece: a big data file is not held twice.
    char piece[64 * 1024];
    qsizetype done = 0;
    bool same = true;
    while (same) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        same = done + n <= bytes.size() && std::memcmp(piece, bytes.constData() + done, size_t(n)) == 0;
        done += n;
    }
    same = same && done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    return same;
}

QString InPlace(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return ErrorText(errno);
    // Reserving the room first means a full disk fails before a byte of the old file changes.
    int error = bytes.isEmpty() ? 0 : ::posix_fallocate(fd, 0, off_t(bytes.size()));
    if (error == EOPNOTSUPP || error == EINVAL) error = 0;
    if (!error) error = WriteAll(fd, bytes, 0);
    if (!error && ::ftruncate(fd, off_t(bytes.size())) != 0) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    return error ? ErrorText(error) : QString();
}

} // namespace

QString ReplaceFile(const QString& hostPath, const QByteArray& bytes)
{
    const QByteArray path = QFile::encodeName(hostPath);
    struct stat st;
    const bool exists = ::stat(path.constData(), &st) == 0;
    if (!exists && errno != ENOENT) return ErrorText(errno);
    if (exists && S_ISDIR(st.st_mode)) return ErrorText(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) return QStringLiteral("not a regular file");
    if (exists && ::access(path.constData(), W_OK) != 0) return ErrorText(errno);
    if (exists && AlreadyHolds(path, st, bytes)) return QString();

    const QFileInfo info(hostPath);
    QByteArray temp = QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        // A folder closed to new files, or out of them: the old file can still take the bytes.
        if (exists) return InPlace(path, bytes);
        return ErrorText(errno);
    }
    int error = WriteAll(fd, bytes, 0);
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
