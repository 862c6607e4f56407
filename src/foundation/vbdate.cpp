// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/vbdate.h"

#include <cmath>

#include <QDate>
#include <QTime>

namespace {

constexpr qint64 MsPerDay = 86400000;
const QDate Epoch(1899, 12, 30);

// The original runtime's encoding for dates before the epoch keeps the time of day positive:
// -1.25 is 1899-12-29 06:00, not 1899-12-28 18:00.
VbDate Compose(qint64 days, qint64 msOfDay)
{
    const double fraction = double(msOfDay) / double(MsPerDay);
    return days < 0 ? double(days) - fraction : double(days) + fraction;
}

// Day number and milliseconds of the day, the time rounded to the millisecond.
bool Decompose(VbDate date, qint64& days, qint64& msOfDay)
{
    if (!std::isfinite(date) || std::fabs(date) > 3.0e6) return false;
    const double whole = std::trunc(date);
    days = qint64(whole);
    msOfDay = qint64(std::llround(std::fabs(date - whole) * double(MsPerDay)));
    if (msOfDay >= MsPerDay) {
        msOfDay -= MsPerDay;
        days += date < 0 ? -1 : 1;
    }
    return true;
}

} // namespace

VbDate DateSerial(int year, int month, int day, int hour, int minute, int second)
{
    if (year >= 0 && year < 30)
        year += 2000;
    else if (year >= 30 && year < 100)
        year += 1900;
    const QDate first(year, 1, 1);
    if (!first.isValid()) return 0;
    // A date that needs no carrying is the same day counted in one step.
    const QDate date = year > 0 && QDate::isValid(year, month, day)
                           ? QDate(year, month, day)
                           : first.addMonths(month - 1).addDays(qint64(day) - 1);
    const qint64 seconds = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    qint64 days = Epoch.daysTo(date) + seconds / 86400;
    qint64 secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    return Compose(days, secondOfDay * 1000);
}

VbDate TimeSerial(int hour, int minute, int second)
{
    return (qint64(hour) * 3600 + qint64(minute) * 60 + second) / 86400.0;
}

DateFields SplitDate(VbDate date)
{
    DateFields fields;
    qint64 days = 0, ms = 0;
    if (!Decompose(date, days, ms)) return fields;
    // Calendar fields are read to the nearest second, as the original runtime's date functions do.
    qint64 seconds = (ms + 500) / 1000;
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    const QDate d = Epoch.addDays(days);
    d.getDate(&fields.year, &fields.month, &fields.day);
    fields.hour = int(seconds / 3600);
    fields.minute = int(seconds / 60 % 60);
    fields.second = int(seconds % 60);
    fields.weekday = d.dayOfWeek() % 7;
    return fields;
}

VbDate DateFromDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid()) return 0;
    const QDateTime local = dateTime.toLocalTime();
    return Compose(Epoch.daysTo(local.date()), local.time().msecsSinceStartOfDay());
}

QDateTime DateTimeFromDate(VbDate date)
{
    qint64 days = 0, ms = 0;
    if (!Decompose(date, days, ms)) return QDateTime();
    return QDateTime(Epoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}
