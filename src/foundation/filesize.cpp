// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/filesize.h"

#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "platform/paths.h"
#include "foundation/settings.h"

#include <QFile>

namespace {

// The date of a zero file time (1601-01-01), what a folder gives whose time cannot be read.
constexpr VbDate ZeroFileTimeDate = -109205.0;

VbDate ToDate(const QDateTime& time)
{
    return time.isValid() ? DateFromDateTime(time) : ZeroFileTimeDate;
}

QDateTime ToTime(VbDate date)
{
    return DateTimeFromDate(date);
}

} // namespace

bool GetFileInfo(const QString& path, VbDate& date, qint64& size)
{
    return GetFileInfo(path, date, size, Settings::UseCreateDateTime());
}

bool GetFileInfo(const QString& path, VbDate& date, qint64& size, bool useCreation)
{
    // Resolved once: the case-insensitive lookup is the costly part of a scan.
    const QString host = platform::ToHost(path);
    if (host.isEmpty()) return false;
    const platform::FileStat st = platform::Stat(host);
    if (!st.exists || !st.lastWrite.isValid()) return false;
    QDateTime lastWrite = st.lastWrite;
    lastWrite.setTime(QTime(lastWrite.time().hour(), lastWrite.time().minute(), lastWrite.time().second()));
    date = DateFromDateTime(lastWrite);

    if (useCreation) date = ToDate(st.creation);

    // A file that cannot be opened for reading still has a date; its size reads as 0. Only
    // ordinary files are opened: opening a pipe would wait for a writer.
    QFile file(host);
    size = st.isFile && file.open(QIODevice::ReadOnly) ? file.size() : 0;
    return true;
}

void GetFileTimes(const QString& path, VbDate& creation, VbDate& lastWrite, VbDate& lastAccess)
{
    const platform::FileStat st = platform::Stat(path);
    if (!st.exists) {
        creation = lastWrite = lastAccess = ZeroFileTimeDate;
        return;
    }
    creation = ToDate(st.creation);
    lastWrite = ToDate(st.lastWrite);
    lastAccess = ToDate(st.lastAccess);
}

bool SetFileTimes(const QString& path, VbDate creation, VbDate lastWrite, VbDate lastAccess)
{
    const QDateTime write = ToTime(lastWrite);
    const QDateTime access = ToTime(lastAccess);
    if (!write.isValid() || !access.isValid()) return false;
    return platform::SetTimes(path, ToTime(creation), write, access);
}

VbDate GetFolderTime(const QString& path)
{
    const platform::FileStat st = platform::Stat(path);
    return st.exists ? ToDate(st.lastWrite) : ZeroFileTimeDate;
}

QString FormatSize(qint64 size)
{
    constexpr quint64 KB = 1024, MB = KB * 1024, GB = MB * 1024;
    if (size == 0) return QStringLiteral("- ");
    const bool negative = size < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(size) : quint64(size);
    quint64 unit = KB;
    char16_t suffix = u'K';
    if (!negative && magnitude > GB) {
        unit = GB;
        suffix = u'G';
    } else if (!negative && magnitude > MB) {
        unit = MB;
        suffix = u'M';
    }
    // Hundredths of the unit, exactly, ties to the even hundredth.
    const quint64 whole = magnitude / unit;
    const quint64 scaled = magnitude % unit * 100; // below 100 GB: no overflow
    quint64 hundredths = whole * 100 + scaled / unit;
    const quint64 rest = scaled % unit * 2;
    if (rest > unit || (rest == unit && hundredths % 2 == 1)) ++hundredths;

    // Built right to left in one buffer: every row of a big list shows one.
    char16_t buffer[32];
    char16_t* const end = buffer + 32;
    char16_t* at = end;
    *--at = u'B';
    *--at = suffix;
    *--at = u' ';
    const quint64 fraction = hundredths % 100;
    if (fraction != 0) {
        if (fraction % 10) *--at = char16_t(u'0' + fraction % 10);
        *--at = char16_t(u'0' + fraction / 10);
        *--at = u'.';
    }
    quint64 whole100 = hundredths / 100;
    do {
        *--at = char16_t(u'0' + whole100 % 10);
        whole100 /= 10;
    } while (whole100 != 0);
    if (negative && hundredths != 0) *--at = u'-';
    return QString(reinterpret_cast<const QChar*>(at), end - at);
}
