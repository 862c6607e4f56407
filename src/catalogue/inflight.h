// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// Renames asked of a drive that have not answered yet, kept in a file beside the data file
// while they are under way. A program that ends meanwhile (a close, a logout) leaves them there,
// and the next start moves a record's facts to the new name when the file carries it by then.
namespace InFlight {

struct Rename
{
    QString from; // Windows paths
    QString to;
    bool operator==(const Rename& other) const { return from == other.from && to == other.to; }
};

// The file's host path: "TolmarisInFlight.txt" in the program's folder.
QString FilePath();
// Written before the call is made; false when it could not be written (the rename then goes on
// as before, unrecorded).
bool Add(const Rename& rename);
// Once the answer is applied and the data file saved.
void Remove(const Rename& rename);
// What the file holds: those of this run, and at a start those a previous run left. Lines that
// cannot be read are skipped.
QList<Rename> Pending();

} // namespace InFlight
