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
    // Every record of the list shown that follows the file (renamed, or gone).
    QList<int> tags;
};

// A rename asked for: the file by its folder and name, taken when the user acted.
struct Request
{
    QString folder;
    QString oldName;
    QString name;
    QString From() const;
    QString To() const;
};

// The rename of the file of record index of ffList to name: false with error set when it
// cannot be asked for, false with error empty when there is nothing to do (the same name).
bool Ask(const Catalogue& catalogue, qint32 index, const QString& name, Request& request, QString& error);
// The file system's part, for a disk thread: 0, or what errno said (EEXIST: another file has
// the name; ENOENT: the file is gone). Never replaces another file.
int RenameOnDisk(const QString& from, const QString& to);
// The answer applied: the records of the file, in the catalogue and in a browsed list, take the
// new name (or, when the file is gone, are found for the caller to mark); a record owning its
// "DATA" line has it rewritten, a browsed folder's entry moves to the new name, and the data
// file is saved. Found again by the request's folder and name, whatever the lists did meanwhile.
Result Apply(Catalogue& catalogue, const Request& request, int error);

// Ask, RenameOnDisk and Apply one after another, for callers that may wait (tools, the core's
// tests).
Result RenameVideoFile(Catalogue& catalogue, qint32 index, const QString& name);

// Items of the extension submenu: "mpg", "m2p", then "Setting"/"Exts(i)" from 2 up to
// "ExtCount" - 1, stopping one past the highest stored key.
QStringList ExtensionMenuCaptions(const ClassPref3& pref);

} // namespace FileRename
