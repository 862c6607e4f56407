// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/vbdate.h"

#include <QString>
#include <QVariant>

QString JoinPath(const QString& base, const QString& part);
bool IsSamePath(const QString& a, const QString& b);
QString FolderName(const QString& path);
QString WithoutExt(const QString& name);
qint32 InStrLast(const QString& text, const QString& character);
// Splits comma-separated fields; an empty text continues on the text of an earlier call.
QString GetToken(const QString& text, qint32& position, const QString& extraSeparators = QString());
QString DateWithWeekday(VbDate date);
// The case folding under which file names match and the list sorts.
QString CaseFolded(const QString& text);
bool IsSameMinute(VbDate a, VbDate b);

// The decimal number at the start of a text after leading spaces (sign, digits, point, exponent), else 0.
double LeadingNumber(const QString& text);
// A stored value read "as a whole number": numbers round half to even, texts by their leading number.
qint32 WholeNumber(const QVariant& value);
// Shortest decimal text of a single-precision number ("2340", "1.5").
QString SingleText(double value);

struct WindowPos
{
    float left = 0, top = 0, width = 0, height = 0;
};
// The four fields of a "Window" entry; missing or unreadable ones are 0. Empty text gives nothing.
bool ParseWindowPos(const QString& value, WindowPos& pos);
