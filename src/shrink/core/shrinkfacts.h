// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Catalogue;
class ClassPref3;

// What the catalogue knows of a shrunk recording goes to its new file.
namespace ShrinkFacts {

// The records of folder\oldName (its length, channel, watched mark, date) follow the new file
// newName of newBytes: moved, as a rename moves them, when the original goes; copied to a new
// record when it stays. A browsed folder's entry does the same. The data file is saved; false
// when it could not be.
bool Carry(Catalogue& catalogue, const QString& folder, const QString& oldName, const QString& newName,
           qint64 newBytes, bool originalGoes);
// The catalogue lists files of ext: it is added to "Setting"/"Exts(i)" when missing. True when
// the setting was changed.
bool EnsureListedExtension(ClassPref3& pref, const QString& ext);

} // namespace ShrinkFacts
