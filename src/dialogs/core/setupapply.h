// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/setupcheck.h"

#include <QByteArray>
#include <QString>

class ClassPref3;

// What the set-up window's OK writes: the drive table, the export, a recording folder named by
// hand and the player chosen.
struct SetupChoice
{
    QList<SetupCheck::DriveRow> drives;
    QString exportName; // "" when no export was taken
    QByteArray exportBytes;
    QString recordingFolder;           // a Windows or host path; "" when none was named
    QString playerName, playerCommand; // "" leaves the player list as it is
};

// The export goes into registryFolder first, so that nothing else changes when it cannot be
// written; then the "Drives" section is rewritten and the drive map applied, a named folder is
// added to "MTVFolders" (as its Windows path where a drive holds it), and the chosen player
// becomes the default (an entry with the same command line is reused). The data file is not
// saved here. Returns "" or why it could not be done.
QString ApplySetup(const SetupChoice& choice, ClassPref3& pref, const QString& registryFolder);
