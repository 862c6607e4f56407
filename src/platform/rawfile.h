// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

// Plain file handles for the slow copier, which must know exactly how many bytes were read
// and written and why a call failed. Every call returns 0 or the system's error number.
namespace platform {

// Device and inode: tells one file from another of the same name.
struct FileId
{
    quint64 device = 0;
    quint64 inode = 0;
    bool valid = false;
    bool operator==(const FileId& other) const
    {
        return valid && other.valid && device == other.device && inode == other.inode;
    }
};
FileId IdOfHost(const QString& hostPath);

class RawFile final
{
  public:
    RawFile() = default;
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    int OpenRead(const QString& hostPath);
    // Fails with EEXIST rather than open a file that is already there.
    int CreateNew(const QString& hostPath);
    // Reads until n bytes or the end of the file; got holds what was read either way.
    int Read(char* data, qint64 n, qint64& got);
    // All n bytes or an error; a write that stops short without one reports ENOSPC.
    int Write(const char* data, qint64 n);
    int Sync();
    // Starts writing a range to the disk without waiting for it, so that dirty pages do not pile
    // up for one long flush at the end. Advisory: nothing to report.
    void StartWriteBack(qint64 offset, qint64 n);
    // Some file systems report a failed write only here.
    int Close();

    bool IsOpen() const { return m_fd >= 0; }
    FileId Id() const;
    qint64 Size() const; // -1 when unknown

  private:
    int m_fd = -1;
};

// Makes a rename in the folder durable before anything relies on it.
int SyncFolderHost(const QString& hostFolder);

} // namespace platform
