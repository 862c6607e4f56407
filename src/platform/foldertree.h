// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVector>

// What the folder trees read from the disk: a folder's visible subfolders and the on-disk
// spelling of a path.
namespace platform {

// The path as the disk spells it, with an upper-case drive and a trailing "\". Components from
// the first one that cannot be found onward are dropped, so a vanished folder gives its
// longest existing beginning. Hidden folders are kept.
QString NormalizePath(const QString& path);

struct Subfolder
{
    QString name;
    // Whether the folder has at least one visible subfolder of its own (only when probed).
    bool hasSubfolders = false;
};

// A folder's subfolders that are not hidden, in the order the file system gives them. Names
// that cannot be written as a Windows path component (containing "\") are left out. With
// probe, each one is also looked into for a visible subfolder of its own.
QVector<Subfolder> ListSubfolders(const QString& windowsFolder, bool probe);

// Whether the folder has at least one visible subfolder; stops at the first.
bool HasSubfolders(const QString& windowsFolder);

// Whether the folder can be listed; when not, an error number and description in the way the
// program reports them ("description: &Hnumber").
struct FolderError
{
    int number = 0;
    QString description;
};
bool CanListFolder(const QString& windowsFolder, FolderError* error = nullptr);

} // namespace platform
