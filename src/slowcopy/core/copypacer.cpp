// SPDX-License-Identifier: GPL-3.0-or-later
#include "slowcopy/core/copypacer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The rounding of the original arithmetic: halves to even.
qint64 RoundEven(double value)
{
    // nearbyint follows the current rounding mode, which by default rounds to nearest with ties to
    // even: 2.5 gives 2 and 3.5 gives 4.
    return qint64(std::nearbyint(value));
}

} // namespace

bool CopyPacer::Sample(qint64 chunkSize, double ms)
{
    if (ms <= 0 || chunkSize <= 0) return false;
    // The sample is bytes per millisecond, clamped to the qint32 range. It is written at
    // SampleIndex, which then wraps modulo 16.
    RateSamples[SampleIndex] = qint32(std::clamp<qint64>(RoundEven(double(chunkSize) / ms), 0, INT32_MAX));
    SampleIndex = (SampleIndex + 1) % SampleSlots;
    if (SampleCount < SampleSlots) ++SampleCount;

    qint64 sum = 0;
    // Sums the SampleCount newest slots, walking back from the one just written. After StartFile,
    // older slots keep their values but are left out of the mean.
    for (int k = 1; k <= SampleCount; ++k)
        sum += RateSamples[(SampleIndex - k + SampleSlots) % SampleSlots];
    if (SampleCount == 0 || sum == 0) return false;
    AverageRate = qint32(RoundEven(double(sum) / double(SampleCount)));
    // A zero mean would divide by zero below.
    if (AverageRate == 0) return false;

    RateText = QString::number(AverageRate) + QStringLiteral("KB/s");
    // t is the milliseconds one chunk takes at the mean rate. For a 524288-byte chunk at 10000: t
    // ≈ 52.4, so Interval is round(47.6) = 48. At 4000, t ≈ 131 > 100, so the disk counts as slow,
    // Interval is 10 and PaceText is 786432.
    const double t = double(chunkSize) / double(AverageRate);
    if (t > DesignInterval) {
        SlowDisk = true;
        Interval = SlowDiskInterval;
        IdealInterval = SlowDiskInterval;
        PaceText = QString::number(RoundEven(double(chunkSize) * 1.5));
    } else {
        SlowDisk = false;
        Interval = int(qMax<qint64>(MinInterval, RoundEven(DesignInterval - t)));
        IdealInterval = std::max<double>(MinInterval, DesignInterval - t);
        PaceText = QString::number(Interval);
    }
    return true;
}

QString AchievedRateText(qint64 bytes, double ms)
{
    if (ms <= 0 || bytes < 0) return {};
    // Bytes per millisecond is about kilobytes per second, which is why no conversion is made.
    return QString::number(RoundEven(double(bytes) / ms)) + QStringLiteral("KB/s");
}

QString RemainingText(qint64 elapsedSeconds, qint64 totalBytes, qint64 copiedBytes)
{
    qint64 seconds = 0;
    // Time left is the elapsed time scaled by the bytes left over the bytes done. For 30 s elapsed
    // with 100 of 400 bytes copied, 30 × 300 / 100 gives 90 s, shown as "00:01:30".
    if (copiedBytes > 0 && totalBytes > copiedBytes)
        seconds = RoundEven(double(elapsedSeconds) * double(totalBytes - copiedBytes) / double(copiedBytes));
    seconds %= 24 * 3600;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
