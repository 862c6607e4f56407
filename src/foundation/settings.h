// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The settings that several places read, each key and default written once. Values are read
// from AppPref at every call, so a change from the options window counts at once.
namespace Settings {

inline const QString Section = QStringLiteral("Setting");

// "AutoUpdateTime": refresh every this many ticks of the one-second timer; 0 is never.
qint32 AutoUpdateTime();
// "LoadRate": the pacing of a refresh; 0 reads every folder at every refresh.
qint32 LoadRate();
// "UseCreateDateTime": a file's date is its creation time (exactly 1, compared as a number).
bool UseCreateDateTime();
// "ShortDisp": the compact display of the file list ("1").
bool ShortDisp();
// "LearnFromFiles": lengths and pictures are read from the files themselves (all but "0").
bool LearnFromFiles();
// "PlayAndQuit": whether playing a file ends the program.
qint32 PlayAndQuit();
// "RemoteSwitchRequest": the remote control manager is told which player plays.
bool RemoteSwitchRequest();

} // namespace Settings
