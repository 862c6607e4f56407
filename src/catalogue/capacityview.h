// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>

// What the capacity panel shows: the window draws it as given.
struct CapacityView
{
    QString Heading = QStringLiteral("録画時間の目安"); // Label4
    std::array<QString, 3> Amounts;                     // Label1(0..2): used, reserved, free
    std::array<QString, 3> RowNames;                    // Label2(0..2); "" = not named yet
    std::array<QString, 3> Times;                       // Label3(0..2)
    // The bar is redrawn only when DrawBar is set; otherwise it keeps its last drawing.
    bool DrawBar = false;
    double UsedFraction = 0;     // (DiskTotal - DiskFree) / DiskTotal
    double ReservedFraction = 0; // ReserveList.TotalSize / DiskTotal (may pass the free part)
    // The reserved colour is ShadeColor(COLOR_3DLIGHT, ReservedShade).
    static constexpr int ReservedShade = -24;
};

// colorRef is red + green * 256 + blue * 65536; the components are shifted without clamping.
qint64 ShadeColor(qint64 colorRef, int delta);
