// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What a first start still lacks to find the recordings: the capture software's registry
// export and a drive of the data file's "Drives" section. Empty once both are there.
namespace SetupHint {

struct Hint
{
    QString brief; // fits the status bar
    QString full;  // the steps, with the folder
};

Hint Compute();
// What the status bar's text of a hint starts with.
QString Prefix();

} // namespace SetupHint
