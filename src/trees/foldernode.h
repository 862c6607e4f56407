// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QString>

class QMenu;
class QMimeData;
class QTreeWidget;
class QTreeWidgetItem;

// What the folder trees share: dropped folders, their keys, menus at the keyboard's place.
namespace FolderNode {

// The Windows path of the first dropped folder ("" when none): with firstOnly only the first
// item counts, otherwise the first item that is a folder.
QString DroppedFolder(const QMimeData* data, bool firstOnly);
// A folder can be kept as a node key only on a listed drive and without "=" (the data file's
// key separator).
bool StorableKey(const QString& path);
// The display name of a folder added by path: its name, or the path itself for a drive root.
QString NameOf(const QString& path);
// One spelling per folder, for sets of keys: upper case with a trailing "\".
QString SamePathKey(const QString& path);
// Removes every key of section that names folder, however it is spelled ("D:\Fav",
// "d:\fav\"), so that no twin brings a removed node back at the next start.
void DeleteSpellingsOf(const QString& section, const QString& folder);
// Where a menu opened by Shift+F10 appears: the centre of the current node's text.
QPoint MenuPoint(QTreeWidget* tree);
// The folder shown in the desktop's file manager.
void ShowInFileManager(const QString& windowsPath);

} // namespace FolderNode
