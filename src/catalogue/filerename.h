// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class Catalogue;
class ClassPref3;

// Renaming a listed video file: the name an edit asks for, the names refused, and the rename
// of the file with its record and its saved facts.
namespace FileRename {

// Typed text with a dot in it is the whole new name; without one the old extension is kept.
QString EditedName(const QString& oldName, const QString& typed);
// The old name up to its last dot, then ext ("abc.def.mpg" + "m2p" gives "abc.def.m2p").
QString WithExtension(const QString& oldName, const QString& ext);
// Why a name cannot be used (a separator, a wildcard, a control character, "." or ".."
// would put the file elsewhere or hide it); empty when it can.
QString Refusal(const QString& name);
// The message for a file whose drive does not answer.
QString NotAnswering(const QString& path);

struct Result
{
    // The file carries the new name on the disk (also when a later step failed).
    bool renamed = false;
    // What went wrong, for the user; empty when nothing did.
    QString error;
    // The file of that exact name is no longer there: the record's file is gone.
    bool gone = false;
    // Where the record is in ffList now (the list may change while the drive is asked); -1: not there.
    qint32 tag = -1;
};

// Renames the file of record index of ffList to name in its folder, never replacing another
// file. The record takes the new name and title; its "DATA" line is rewritten only when the
// record owns that line, a browsed folder's entry moves to the new name, and the data file is
// saved. Renaming to the same name does nothing.
Result RenameVideoFile(Catalogue& catalogue, qint32 index, const QString& name);

// Items of the extension submenu: "mpg", "m2p", then "Setting"/"Exts(i)" from 2 up to
// "ExtCount" - 1, stopping one past the highest stored key.
QStringList ExtensionMenuCaptions(const ClassPref3& pref);

} // namespace FileRename
