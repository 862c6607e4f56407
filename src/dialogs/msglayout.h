// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

// The arrangement of a message box, all in twips, without any widget: what goes where once
// the sizes of the icon, the text, the items and the buttons are known.
struct MsgLayoutInput
{
    bool icon = false;
    double iconLeft = 225, iconTop = 225, iconWidth = 0, iconHeight = 0;
    double labelWidth = 0, labelHeight = 0;
    std::vector<double> buttonWidths;
    std::vector<double> buttonHeights;
    // Width of the widest option button or check box; 0 when there is none.
    double itemWidth = 0;
    std::vector<double> optionHeights;
    bool check = false;
    double checkHeight = 0;
    bool input = false;
    double inputHeight = 0;
};

struct MsgLayoutResult
{
    double labelLeft = 0, labelTop = 0;
    // Inner width and height of the box.
    double width = 0, height = 0;
    double itemLeft = 0;
    std::vector<double> optionTops;
    double checkTop = 0;
    double inputTop = 0;
    double buttonRowWidth = 0;
    std::vector<double> buttonLefts;
    std::vector<double> buttonTops;
};

namespace MsgLayout {

// Integer halving as the layout rules use it: the measure rounded (half to even), then halved
// towards zero.
long long Half(double twips);

MsgLayoutResult Arrange(const MsgLayoutInput& in);

} // namespace MsgLayout
