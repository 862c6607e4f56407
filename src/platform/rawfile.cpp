// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rawfile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace platform {
namespace {

// Fills device and inode from a stat result and sets valid; FileId's == only ever matches two
// valid ids.
FileId IdOf(const struct stat& st)
{
    FileId id;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.valid = true;
    return id;
}

} // namespace

FileId IdOfHost(const QString& hostPath)
{
    struct stat st;
    // An empty path or a failed stat gives the default FileId, whose valid is false, so it
    // compares unequal to every id, itself included.
    if (hostPath.isEmpty() || ::stat(QFile::encodeName(hostPath).constData(), &st) != 0) return FileId();
    return IdOf(st);
}

RawFile::~RawFile()
{
    if (m_fd >= 0) ::close(m_fd);
}

int RawFile::OpenRead(const QString& hostPath)
{
    // A handle that is already open gives EBUSY and an empty path ENOENT; when both hold, ENOENT
    // wins.
    if (m_fd >= 0 || hostPath.isEmpty()) return hostPath.isEmpty() ? ENOENT : EBUSY;
    const int fd = ::open(QFile::encodeName(hostPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    m_fd = fd;
    return 0;
}

int RawFile::CreateNew(const QString& hostPath)
{
    if (m_fd >= 0 || hostPath.isEmpty()) return hostPath.isEmpty() ? ENOENT : EBUSY;
    // O_CREAT with O_EXCL creates and opens in one step, so an existing name fails with EEXIST
    // instead of being truncated; the 0666 mode is narrowed by the process umask.
    const int fd =
        ::open(QFile::encodeName(hostPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    m_fd = fd;
    return 0;
}

int RawFile::Read(char* data, qint64 n, qint64& got)
{
    got = 0;
    while (got < n) {
        const ssize_t r = ::read(m_fd, data + got, size_t(n - got));
        if (r < 0) {
            // An interrupted read is retried; an end of file (r == 0) stops the loop and still
            // returns 0, leaving got below n.
            if (errno == EINTR) continue;
            return errno;
        }
        if (r == 0) break;
        got += r;
    }
    return 0;
}

int RawFile::Write(const char* data, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        const ssize_t w = ::write(m_fd, data + done, size_t(n - done));
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that returns 0 without an error would loop for ever, so it ends the call as a
        // full disk.
        if (w == 0) return ENOSPC;
        done += w;
    }
    return 0;
}

int RawFile::Sync()
{
    return ::fsync(m_fd) == 0 ? 0 : errno;
}

void RawFile::StartWriteBack(qint64 offset, qint64 n)
{
    // Only SYNC_FILE_RANGE_WRITE is passed, so the call starts the write-out and returns without
    // waiting; its result is dropped.
    if (m_fd >= 0 && n > 0) ::sync_file_range(m_fd, offset, n, SYNC_FILE_RANGE_WRITE);
}

int RawFile::Close()
{
    if (m_fd < 0) return 0;
    const int fd = m_fd;
    // The member is cleared before close, so neither a second Close nor the destructor closes the
    // same number again, whatever close returns.
    m_fd = -1;
    return ::close(fd) == 0 ? 0 : errno;
}

FileId RawFile::Id() const
{
    struct stat st;
    // fstat on the open descriptor identifies the file actually open, even if its name has since
    // been renamed or replaced.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return FileId();
    return IdOf(st);
}

qint64 RawFile::Size() const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return -1;
    return qint64(st.st_size);
}

int SyncFolderHost(const QString& hostFolder)
{
    // O_DIRECTORY makes the open fail when hostFolder is not a folder; the fsync of the folder's
    // descriptor flushes its entries.
    const int fd = ::open(QFile::encodeName(hostFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The close result is not looked at: the fsync's error number is what the caller gets.
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

} // namespace platform
