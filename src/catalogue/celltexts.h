// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/vbdate.h"

#include <QString>

// How a record's row of the file list reads: compact is the "ShortDisp" display, taken when the
// row is added; the catalogue's rows shorten the channel in it, a browsed folder's never do.
struct RowStyle
{
    bool compact = false;
    bool abbreviateChannel = false;
};

// Cell texts of the file list; compact = the "ShortDisp" display.
QString StatusText(const QString& status, bool compact);
QString LengthText(VbDate duration, bool compact);
// Both read "Setting"/"ShortDisp" of AppPref at every call.
QString StatusText(const QString& status);
QString LengthText(VbDate duration);
bool ShortDispOn();
