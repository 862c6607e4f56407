// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/msglayout.h"

#include <cmath>

namespace MsgLayout {

// std::nearbyint rounds half to even under the default rounding mode, then integer division cuts
// towards zero: 5.5 rounds to 6 and gives 3, 7 gives 3, and -7 gives -3.
long long Half(double twips)
{
    return static_cast<long long>(std::nearbyint(twips)) / 2;
}

MsgLayoutResult Arrange(const MsgLayoutInput& in)
{
    // The box is built top to bottom. y is the height used so far and w the width; each later part
    // may only widen w.
    MsgLayoutResult r;
    double y = 0;
    double w = 0;
    // The message.
    if (!in.icon) {
        r.labelLeft = 120;
        r.labelTop = 120;
        y = 120 + in.labelHeight + 120;
        w = 225 + in.labelWidth + 240;
    } else {
        r.labelLeft = in.iconLeft + in.iconWidth + 120;
        if (in.iconHeight > in.labelHeight) {
            // A taller icon gets the text centred on it by halving both heights. An icon of 480
            // and a label of 200 put the label 240 - 100 = 140 below the icon's top.
            r.labelTop = in.iconTop + double(Half(in.iconHeight) - Half(in.labelHeight));
            y = in.iconTop + in.iconHeight + 120;
        } else {
            r.labelTop = in.iconTop;
            y = r.labelTop + in.labelHeight + 120;
        }
        w = r.labelLeft + in.labelWidth + 240;
    }

    // The width the buttons and the items need.
    const size_t buttons = in.buttonWidths.size();
    for (const double bw : in.buttonWidths)
        r.buttonRowWidth += bw;
    // Gaps of 120 go only between buttons: three buttons of 1000 make a row of 3240.
    if (buttons > 1) r.buttonRowWidth += 120.0 * double(buttons - 1);
    if (r.buttonRowWidth + 240 > w) w = r.buttonRowWidth + 240;
    if (in.itemWidth + 480 > w) w = in.itemWidth + 480;

    // The column of the option buttons and the check box.
    if (!in.icon) {
        // Without an icon the items are centred. With w 4000 and items 1000 wide, the left edge is
        // 2000 - 500 = 1500.
        r.itemLeft = double(Half(w) - Half(in.itemWidth));
    } else {
        if (w < in.itemWidth + in.iconWidth + 480) w = in.itemWidth + in.iconWidth + 480;
        r.itemLeft = in.iconLeft + in.iconWidth + 120;
    }
    if (!in.optionHeights.empty()) {
        for (const double h : in.optionHeights) {
            r.optionTops.push_back(y);
            y += h;
        }
        y += 120;
    }
    if (in.check) {
        r.checkTop = y;
        y += in.checkHeight;
    }
    if (in.input) {
        r.inputTop = y;
        y += in.inputHeight;
    }

    // The button row, centred, 120 apart and 120 above the bottom edge.
    const auto heightOf = [&in](size_t i) {
        // A button with no height given counts as 330.
        return i < in.buttonHeights.size() ? in.buttonHeights[i] : 330.0;
    };
    // The button band holds the first button's height with 120 above and 120 below; without
    // buttons only 120 is added.
    if (buttons > 0)
        y += heightOf(0) + 240;
    else
        y += 120;
    double left = double(Half(w) - Half(r.buttonRowWidth));
    for (size_t i = 0; i < buttons; ++i) {
        r.buttonLefts.push_back(left);
        // Each button's bottom sits 120 above the box's bottom, so a taller button starts higher.
        r.buttonTops.push_back(y - heightOf(i) - 120);
        left += in.buttonWidths[i] + 120;
    }
    r.width = w;
    r.height = y;
    return r;
}

} // namespace MsgLayout
