// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// What the set-up window checks, without a window: where the capture PC's disk may be mounted
// here and what lies on it, whether a drive table holds, and what a registry export gives.
// Every function that takes a host folder touches that disk and belongs on a worker.
namespace SetupCheck {

// Mount points of /proc/self/mounts (its text) whose file system is one a capture PC's disk
// or share comes as, below the folders the desktop mounts removable and network drives in.
QStringList MountPoints(const QByteArray& procMounts);
// The folders where the desktop mounts drives for this user: /media/USER, /run/media/USER,
// /mnt and the network mounts of /run/user/UID/gvfs.
QStringList MountParents(const QString& user, uint uid);
// The candidates: the mount points, then the subfolders of each parent, then the shares of
// each smbnetfs mount, each once.
QStringList CandidateFolders(const QByteArray& procMounts, const QStringList& parents);

// What a folder holds of a capture setup, looked for a few levels down.
struct CaptureLook
{
    int recordings = 0;      // files with the listed extensions
    QString recordingFolder; // the folder holding most of them, relative ("" = the folder itself)
    QString logFolder;       // relative folder of the recorder's logs; null when none
    int reservations = 0;    // reservation files in a "Schedule" folder
    QString scheduleFolder;  // relative "Schedule" folder holding them; null when none
    bool Any() const { return recordings > 0 || !logFolder.isNull() || reservations > 0; }
    QString Summary() const; // for the user: "録画 5 本、録画ログ、予約 2 件"
};
CaptureLook LookAtFolder(const QString& hostFolder, const QStringList& extensions);

struct FolderState
{
    bool exists = false;
    bool isDir = false;
    bool readable = false;
    qint64 freeBytes = -1;
    bool Usable() const { return exists && isDir && readable; }
    QString Text() const; // "読めます (空き 12.3 GB)", or why not
};
FolderState CheckFolder(const QString& hostFolder);

// One row of the drive table: "D:" and an absolute host folder.
using DriveRow = QPair<QString, QString>;
// The first fault of the table, for the user; "" when it holds. A letter is "A:" to "Z:"
// (a lower-case letter or a missing colon is accepted and normalised by NormalDrive).
QString DriveTableProblem(const QList<DriveRow>& rows);
// "d" or "d:" or "D:" to "D:"; "" for anything else.
QString NormalDrive(const QString& text);
// The first letter from D: on that no row uses.
QString FreeDrive(const QList<DriveRow>& rows);

// A registry export as the program would read it.
struct ExportCheck
{
    QString problem; // "" when the file can be taken
    QString recordingFolder, installFolder, logFolder;
    // The recorder's quality values that the export gives, by their value names.
    QList<QPair<QString, qint32>> quality;
};
ExportCheck CheckExport(const QByteArray& content);

// A Windows path mapped through a drive table: the host path, or why it cannot be.
struct MappedPath
{
    QString host;        // "" when no row has its drive
    QString problem;     // why not
    QString driveFolder; // the row's folder
    QString rest;        // the path after its drive ("\\Video")
};
// The letter only: whether the folder is there is for ResolveCaseless on a worker.
MappedPath MapThrough(const QList<DriveRow>& rows, const QString& windowsPath);
// The host path of a Windows path's rest below a folder, each component matched exactly, else
// without regard to case, as the drive map resolves it; a missing component stays as written.
QString ResolveCaseless(const QString& base, const QString& windowsRest);

} // namespace SetupCheck
