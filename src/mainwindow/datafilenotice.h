// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// Tells the user when the data file could not be read or saved: one line on standard error,
// and a message box unless nobody is there to answer it (a --screenshot run).
namespace DataFileNotice {

void SetUnattended(bool unattended);
bool Unattended();

// At start-up; the box does not hold up the start.
void LoadProblem(QWidget* parent, const QString& message, const QString& logLine);
// At closing; the closing goes on once the box is answered.
void SaveFailed(QWidget* parent, const QString& path, const QString& reason);
// The backup copy could not be written (at start or at a refresh). Said once per run; the
// box does not hold up the program.
void BackupFailed(QWidget* parent, const QString& path, const QString& reason);

} // namespace DataFileNotice
