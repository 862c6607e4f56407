// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/celltexts.h"

#include <array>
#include <cmath>

#include "catalogue/videorec.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/settings.h"

namespace {

// Just under one hour, the boundary the length texts have always used.
constexpr double HourBoundary = 0.0416625;

} // namespace

// Turns a record's status and duration into cell texts, each in a full or a compact form. The
// one-argument overloads take the form from the short-display setting through ShortDispOn. In
// compact form, every status but unplayed and recording shares one text.
bool ShortDispOn()
{
    return Settings::ShortDisp();
}

QString StatusText(const QString& status, bool compact)
{
    if (!compact) return status;
    if (status == StatusUnplayed) return QStringLiteral("未");
    // A file still being recorded must not read as watched.
    if (status == StatusRecording) return status;
    return QStringLiteral("済み");
}

namespace {

QString MakeLengthText(VbDate duration, bool compact)
{
    const DateFields f = SplitDate(duration);
    // Durations are fractions of a day, so 0.01 is 864 seconds and shows as minutes and seconds,
    // compactly "14M 24S".
    if (duration < HourBoundary) {
        QString text = QString::number(f.minute) + (compact ? QStringLiteral("M") : QStringLiteral("分"));
        if (f.second > 0)
            text += compact ? QStringLiteral(" %1S").arg(f.second) : QStringLiteral("%1秒").arg(f.second);
        return text;
    }
    // From the boundary up, seconds are dropped and minutes are zero-padded to two digits, e.g.
    // "1H 05M"; whole hours show no minutes.
    QString text = QString::number(f.hour) + (compact ? QStringLiteral("H") : QStringLiteral("時間"));
    if (f.minute != 0) {
        const QString mm = QStringLiteral("%1").arg(f.minute, 2, 10, QChar(u'0'));
        text += compact ? QStringLiteral(" ") + mm + QStringLiteral("M") : mm + QStringLiteral("分");
    }
    return text;
}

} // namespace

QString LengthText(VbDate duration, bool compact)
{
    // A zero or non-finite duration, such as NaN, means the length is unknown.
    if (duration == 0 || !std::isfinite(duration)) return QStringLiteral("不明");
    return MakeLengthText(duration, compact);
}

QString StatusText(const QString& status)
{
    return StatusText(status, ShortDispOn());
}

QString LengthText(VbDate duration)
{
    return LengthText(duration, ShortDispOn());
}
