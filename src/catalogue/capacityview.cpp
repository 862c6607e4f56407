// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/capacityview.h"

// Each byte shifts by delta: 0xE0E0E0 with -24 gives 0xC8C8C8, since 224 - 24 = 200.
qint64 ShadeColor(qint64 colorRef, int delta)
{
    const qint64 red = colorRef & 0xFF;
    const qint64 green = (colorRef >> 8) & 0xFF;
    const qint64 blue = (colorRef >> 16) & 0xFF;
    return (blue + delta) * 65536 + (green + delta) * 256 + (red + delta);
}
