// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// File operations that Windows and Linux disagree on. Paths are Windows paths of the drive map.
namespace platform {

// The host path a new name will take: the folder resolved as usual, the last component kept
// exactly as written (a rename to "ABC.mpg" must not resolve to an existing "abc.mpg").
QString ToHostNew(const QString& windowsPath);

// Renames without ever replacing an existing file: 0 on success, else an errno value
// (EEXIST when the target exists, EXDEV across file systems, ENOENT when the source is gone).
// A rename that only changes the letter case of the same file works. The source is the file of
// exactly that name: a file whose name differs in letter case is never taken for it.
int RenameNoReplace(const QString& fromWindows, const QString& toWindows);
// The same for host paths.
int RenameNoReplaceHost(const QString& fromHost, const QString& toHost);

// Deletes the file of exactly that name (the folders are found as usual): 0 or an errno value;
// ENOENT when only a name differing in letter case is there.
int DeleteFile(const QString& windowsPath);

// Two paths naming one file or folder (device and inode); false when either does not exist.
bool IsSameFile(const QString& windowsA, const QString& windowsB);
bool IsSameFileHost(const QString& hostA, const QString& hostB);

// What an errno value means, in the program's language where it is a usual one.
QString ErrorText(int error);

} // namespace platform
