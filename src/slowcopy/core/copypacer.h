// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

// The copier's rate samples and the timer interval they give: one chunk about every 100 ms,
// 10 ms when the disk is slower than the chosen rate.
class CopyPacer final
{
  public:
    static constexpr int SampleSlots = 16;
    static constexpr int DesignInterval = 100;
    static constexpr int SlowDiskInterval = 10;
    // A chunk taking 99.5 ms or more would round to 0, which stops a timer altogether.
    static constexpr int MinInterval = 1;

    qint32 RateSamples[SampleSlots] = {};
    qint32 SampleCount = 0;
    qint32 SampleIndex = 0;
    qint32 AverageRate = 0;                // bytes per millisecond
    int Interval = DesignInterval;         // as shown, whole milliseconds
    double IdealInterval = DesignInterval; // before rounding, for a timer that keeps the mean
    bool SlowDisk = false;                 // a chunk takes longer than the design period
    QString RateText;                      // "5120KB/s", empty until the first sample
    QString PaceText;                      // the interval, or one and a half chunks on a slow disk

    // Each file's mean starts afresh; the ring position and the interval carry over.
    void StartFile() { SampleCount = 0; }
    // A chunk of chunkSize bytes took ms (> 0) milliseconds, measured finer than whole
    // milliseconds: a chunk that takes less than one would otherwise never be sampled, and the
    // samples that are taken would overstate its time. True when the texts and the interval
    // were worked out anew.
    bool Sample(qint64 chunkSize, double ms);
};

// What a transfer achieved: bytes over the milliseconds since its file started, as
// "5120KB/s"; empty before any time has passed.
QString AchievedRateText(qint64 bytes, double ms);

// "hh:mm:ss" of the time left for a file, hours counted modulo 24.
QString RemainingText(qint64 elapsedSeconds, qint64 totalBytes, qint64 copiedBytes);
