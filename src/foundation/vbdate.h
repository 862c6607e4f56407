// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

// The original runtime's date value: days since 1899-12-30 00:00, time of day as the fraction, local time.
using VbDate = double;

struct DateFields
{
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    int weekday = 6; // 0 = Sunday
};

// Months, days and times out of range carry over; years 0-29 mean 2000-2029, 30-99 mean 1930-1999.
VbDate DateSerial(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
VbDate TimeSerial(int hour, int minute, int second = 0);
DateFields SplitDate(VbDate date);
VbDate DateFromDateTime(const QDateTime& dateTime); // converted to local time first
QDateTime DateTimeFromDate(VbDate date);            // local time, rounded to the millisecond
