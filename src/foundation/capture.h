// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the capture software leaves behind and what the program reads of it. It never writes any of it.
namespace Capture {

inline constexpr char SchedulerKey[] = "Software\\Canopus\\MTV1000\\TVRUTIL\\Scheduler";
inline constexpr char SchedulerDirectory[] = "directory";

inline constexpr char InstallKey[] = "SOFTWARE\\Canopus\\MTV1000";
inline constexpr char InstallPath[] = "Path";
inline constexpr char LogPath[] = "savePath";

inline constexpr char RecorderKey[] = "Software\\Canopus\\MEDIACRUISE\\Settings\\dll\\Video\\Recorder\\CMCMTV";
inline constexpr char CodingMode[] = "V_CodingMode";
inline constexpr char AudioBitrate[] = "AudioBitrate";
inline constexpr char VideoBitrate[] = "Bitrate";
inline constexpr char TimeShiftQuality[] = "TimeShift Quality";
inline constexpr char VideoCDMode[] = "VideoCDMode";

inline constexpr char RCManKey[] = "SOFTWARE\\Canopus\\RCMAN\\Settings";
// Value name of the program path of RCMan's slot 0..5: "00.path" .. "05.path".
inline constexpr char RCManSlotPrefix[] = "0";
inline constexpr char RCManSlotSuffix[] = ".path";

inline constexpr char ScheduleFolder[] = "Schedule";
inline constexpr char ReservationPattern[] = "_$*.pra";
inline constexpr char ReservationPrefix[] = "_$";
inline constexpr char ReservationSuffix[] = ".pra";
inline constexpr char BackupLog[] = "TVRMANBK.Log";
inline constexpr char RecordLog[] = "TVRMANRC.Log";

inline constexpr char RCManWindowClass[] = "RCMAN_WindowClass";
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned RCManCommandBase = 41000; // + slot number

} // namespace Capture
