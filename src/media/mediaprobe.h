// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/vbdate.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>

// What a recording file itself tells: its length and a picture from it, read in this process
// with the FFmpeg libraries. Every call is bounded: a deadline and a cancel flag reach the
// demuxer through its interrupt callback and our own reads, so a hung share or a huge damaged
// file costs at most the deadline. Failures are results, never exceptions or messages.
namespace media {

struct Limits
{
    int deadlineMs = 10000;
    const std::atomic<bool>* cancel = nullptr; // set from any thread: give up at once
};

struct Probe
{
    double seconds = 0;   // 0: no duration
    qint64 bytesRead = 0; // what the demuxer read, for the benchmark's floor
};

// Only an ordinary file is opened (a pipe, a device or a folder gives nothing, never a wait).
Probe ProbeFile(const QString& hostPath, const Limits& limits = {});
// The same over bytes in memory (the fuzzer).
Probe ProbeMemory(const uint8_t* data, size_t size, const Limits& limits = {});

// A length as the catalogue keeps it: to the nearest minute, at least one minute for any file
// with a duration, at most 23:59 (the stored form is a time of day); 0 for none.
VbDate DurationFromSeconds(double seconds);

// One picture, RGB888.
struct Frame
{
    int width = 0;
    int height = 0;
    int stride = 0;     // bytes per row, a multiple of four
    double seconds = 0; // the stream's duration, 0 when unknown
    QByteArray rgb;
    bool isNull() const { return rgb.isEmpty(); }
};

// A frame from about a tenth into the recording, scaled to width pixels (display aspect kept).
Frame GrabFrame(const QString& hostPath, int width, const Limits& limits = {});
Frame GrabFrameMemory(const uint8_t* data, size_t size, int width, const Limits& limits = {});

} // namespace media
