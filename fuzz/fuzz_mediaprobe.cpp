// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/mediaprobe.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Any bytes as a recording: the probe and the picture end without a fault, within the deadline,
// and a length is a length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const media::Limits limits{2000, nullptr};
    const media::Probe p = media::ProbeMemory(data, size, limits);
    if (p.seconds < 0 || p.bytesRead < 0) std::abort();
    const VbDate d = media::DurationFromSeconds(p.seconds);
    if (d < 0 || d >= 1) std::abort();
    const media::Frame f = media::GrabFrameMemory(data, size, 64, limits);
    if (!f.isNull() && (f.width != 64 || f.height < 1 || f.rgb.size() != qsizetype(f.stride) * f.height))
        std::abort();
    return 0;
}
