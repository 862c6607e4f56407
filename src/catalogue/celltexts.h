#pragma once

#include "foundation/vbdate.h"

#include <QString>

// Cell texts of the file list; compact = the "ShortDisp" display.
QString StatusText(const QString& status, bool compact);
QString LengthText(VbDate duration, bool compact);
// Both read "Setting"/"ShortDisp" of AppPref at every call.
QString StatusText(const QString& status);
QString LengthText(VbDate duration);
bool ShortDispOn();
