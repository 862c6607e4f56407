// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>

// The main window's resize arithmetic, in twips, apart from any widget so it can be checked.
struct MainLayoutInput
{
    double scaleWidth = 0;  // SW: inner width
    double scaleHeight = 0; // SH: inner height
    double tx = 15, ty = 15;
    double statusBarHeight = 285; // SB
    bool treePane = true;         // TreeViewMode non-zero
    double moverLeft = 2340;      // L
    double moverWidth = 120;      // W
    QRectF picture2{45, 2385, 2715, 870};
    QRectF picture1{2880, 2250, 3300, 240};
    QRectF picture3{2880, 2565, 1995, 690};
    double panel1Width = 150;
    double panel2Width = 1440;
};

struct MainLayoutResult
{
    QRectF piMover; // only with the tree pane
    QRectF ssTab1;  // only with the tree pane
    QRectF listView1;
    QRectF picture2, picture1, picture3;
    double panel3Width = 0;
};

namespace MainLayout {

inline constexpr double MinWidth = 6390;
inline constexpr double MinHeight = 4230;

inline MainLayoutResult Compute(const MainLayoutInput& in)
{
    MainLayoutResult r;
    const double SW = in.scaleWidth, SH = in.scaleHeight, tx = in.tx, ty = in.ty;
    const double SB = in.statusBarHeight, E = in.picture2.height();
    const double L = in.moverLeft, W = in.moverWidth;
    if (in.treePane) {
        r.piMover = QRectF(L, 60 + 2 * ty, 120, SH - 240 - E - SB - 4 * ty);
        r.ssTab1 = QRectF(0, 60, L, SH - 240 - E - SB);
        r.listView1 = QRectF(L + W - 2 * tx, 60, SW - L - W, SH - 240 - E - SB);
    } else {
        r.listView1 = QRectF(0, 60, SW, SH - 240 - E - SB);
    }
    const double T = r.listView1.top() + r.listView1.height();
    r.picture2 = QRectF(120, T + 120, in.picture2.width(), in.picture2.height());
    const double p2Right = r.picture2.left() + r.picture2.width();
    r.picture1 = QRectF(p2Right + 240, T + 60, SW - (p2Right + 300), in.picture1.height());
    r.picture3 = QRectF(r.picture1.left(), r.picture1.top() + r.picture1.height() + 60, in.picture3.width(),
                        in.picture3.height());
    r.panel3Width = SW - 300 - in.panel1Width - in.panel2Width;
    return r;
}

} // namespace MainLayout
