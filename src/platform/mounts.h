// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The mount table, and how the capture PC's share looks through the desktop's clients.
namespace platform {

struct Mount
{
    QString point; // the folder, unescaped
    QString type;  // "cifs", "fuse.smbnetfs", "fuse.gvfsd-fuse"...
};

// The lines of /proc/self/mounts (its text).
QList<Mount> ParseMounts(const QByteArray& procMounts);
// /proc/self/mounts as it is now. The kernel answers it from memory: no disk is asked.
QByteArray ReadMountTable();

// smbnetfs shows a share as MOUNT/SERVER/SHARE.
inline const QString SmbnetfsType = QStringLiteral("fuse.smbnetfs");

struct ShareName
{
    QString share, server;
    bool IsShare() const { return !share.isEmpty(); }
};
// The share a host folder is, when it is the folder of one: a GVfs mount
// (".../gvfs/smb-share:server=S,share=R") or a share folder of an smbnetfs mount.
ShareName ShareOfFolder(const QString& hostFolder, const QList<Mount>& mounts);

} // namespace platform
