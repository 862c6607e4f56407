// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/helpers.h"

#include <cmath>
#include <limits>

namespace {

const QChar Backslash(u'\\');
const QChar IdeographicSpace(0x3000);

// The text that an empty GetToken call continues on.
QString& KeptText()
{
    // One text is shared by every caller of GetToken, and each call with a non-empty text replaces
    // it, so two interleaved parses disturb each other.
    static QString kept;
    return kept;
}

// NaN reads as 0, and values beyond the qint32 range saturate at its ends instead of being
// converted out of range.
qint32 ClampToInt32(double rounded)
{
    if (std::isnan(rounded)) return 0;
    if (rounded >= double(std::numeric_limits<qint32>::max())) return std::numeric_limits<qint32>::max();
    if (rounded <= double(std::numeric_limits<qint32>::min())) return std::numeric_limits<qint32>::min();
    return qint32(rounded);
}

qint32 RoundHalfEven(double value)
{
    return ClampToInt32(std::nearbyint(value)); // the default rounding mode sends ties to even
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

// Backslash separators: ("C:\a", "b") gives "C:\a\b", ("C:\", "b") gives "C:\b", and an empty base
// gives the part unchanged.
QString JoinPath(const QString& base, const QString& part)
{
    if (base.isEmpty()) return part;
    if (base.endsWith(Backslash)) return base + part;
    return base + Backslash + part;
}

// A trailing backslash is added to each side before a case-insensitive compare, so "C:\Data" and
// "c:\data\" are the same path.
bool IsSamePath(const QString& a, const QString& b)
{
    const QString left = a.endsWith(Backslash) ? a : a + Backslash;
    const QString right = b.endsWith(Backslash) ? b : b + Backslash;
    return left.compare(right, Qt::CaseInsensitive) == 0;
}

// The last component after a backslash or colon, with one trailing backslash ignored: "C:\x\y\"
// gives "y". A path with neither separator gives "".
QString FolderName(const QString& path)
{
    QStringView view(path);
    if (view.endsWith(Backslash)) view.chop(1);
    for (qsizetype i = view.size() - 1; i >= 0; --i) {
        if (view[i] == Backslash || view[i] == u':') return view.mid(i + 1).toString();
    }
    return QString();
}

QString WithoutExt(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name without a dot gives "", not the name itself.
    return dot < 0 ? QString() : name.left(dot);
}

// The 1-based position of the last occurrence, or 0 when it is absent or when character is not
// exactly one character long.
qint32 InStrLast(const QString& text, const QString& character)
{
    if (character.size() != 1) return 0;
    const qsizetype found = text.lastIndexOf(character.at(0));
    if (found < 0 || found >= std::numeric_limits<qint32>::max()) return 0;
    return qint32(found + 1);
}

// Positions are 1-based, and position is left just past the separator. For "ab,cd", a first call
// from 0 gives "ab" and position 4, an empty-text call then gives "cd" and position 6, and a third
// gives "".
QString GetToken(const QString& text, qint32& position, const QString& extraSeparators)
{
    if (!text.isEmpty()) KeptText() = text;
    const QString& kept = KeptText();

    // A negative position would be an error on the original platform; treat it like 0.
    if (position <= 0) position = 1;
    qsizetype i = position;
    const qsizetype length = kept.size();
    // Past the end, the result is "" and position is left as it is.
    if (length < i) return QString();

    while (i <= length && (kept[i - 1] == u' ' || kept[i - 1] == IdeographicSpace))
        ++i;

    // The field is one stretch of the text: a quoted one up to its closing quote (the
    // character after which is passed over), a plain one up to a separator or CR.
    qsizetype start = i;
    qsizetype end = i;
    if (i <= length && kept[i - 1] == u'"') {
        // For "\"x\",y" the field is "x", and i jumps two past the closing quote, over the comma,
        // to 5.
        start = end = i + 1;
        while (end <= length && kept[end - 1] != u'"')
            ++end;
        i = end <= length ? end + 2 : end;
    } else {
        while (end <= length && kept[end - 1] != u',' && kept[end - 1] != u'\r' &&
               !extraSeparators.contains(kept[end - 1]))
            ++end;
        i = end;
        if (i <= length) {
            // CR LF counts as one separator, unless CR was given as an extra separator.
            if (kept[i - 1] == u'\r' && !extraSeparators.contains(u'\r') && i < length && kept[i] == u'\n')
                ++i;
            ++i;
        }
    }
    const QString field = end > start ? kept.mid(start - 1, end - start) : QString();
    position = qint32(qMin<qsizetype>(i, std::numeric_limits<qint32>::max()));
    return field;
}

QString CaseFolded(const QString& text)
{
    return text.toCaseFolded();
}

QString DateWithWeekday(VbDate date)
{
    // f.weekday indexes these seven characters, so it must lie in 0..6; the result has the form
    // year/MM/DD(w) HH:mm.
    static const QString Weekdays = QStringLiteral("日月火水木金土");
    const DateFields f = SplitDate(date);
    return QStringLiteral("%1/%2/%3(%4) %5:%6")
        .arg(f.year)
        .arg(f.month, 2, 10, QChar(u'0'))
        .arg(f.day, 2, 10, QChar(u'0'))
        .arg(Weekdays.at(f.weekday))
        .arg(f.hour, 2, 10, QChar(u'0'))
        .arg(f.minute, 2, 10, QChar(u'0'));
}

// Seconds are not compared: 12:03:05 and 12:03:59 on the same day count as the same minute.
bool IsSameMinute(VbDate a, VbDate b)
{
    const DateFields x = SplitDate(a);
    const DateFields y = SplitDate(b);
    return x.year == y.year && x.month == y.month && x.day == y.day && x.hour == y.hour &&
           x.minute == y.minute;
}

// Only the accepted characters are copied into an ASCII buffer before conversion: " -12.5e3x"
// gives -12500, "3e" gives 3 because a bare exponent is dropped, and "." gives 0.
double LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    QByteArray number;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) number += char(text[i++].unicode());
    bool anyDigit = false;
    while (i < n && IsAsciiDigit(text[i])) {
        number += char(text[i++].unicode());
        anyDigit = true;
    }
    if (i < n && text[i] == u'.') {
        number += '.';
        ++i;
        while (i < n && IsAsciiDigit(text[i])) {
            number += char(text[i++].unicode());
            anyDigit = true;
        }
    }
    if (!anyDigit) return 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        QByteArray exponent = "e";
        if (j < n && (text[j] == u'+' || text[j] == u'-')) exponent += char(text[j++].unicode());
        bool expDigit = false;
        while (j < n && IsAsciiDigit(text[j])) {
            exponent += char(text[j++].unicode());
            expDigit = true;
        }
        if (expDigit) number += exponent;
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    // A number too large for a double counts as unreadable rather than as infinity.
    return ok && std::isfinite(value) ? value : 0;
}

// True reads as -1. Numbers round half to even (2.5 gives 2, 3.5 gives 4), texts use their leading
// number ("7.5abc" gives 8), and any other type gives 0.
qint32 WholeNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? -1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return RoundHalfEven(value.toDouble());
    case QMetaType::QString:
        return RoundHalfEven(LeadingNumber(value.toString()));
    case QMetaType::QByteArray:
        return RoundHalfEven(LeadingNumber(QString::fromLatin1(value.toByteArray())));
    default:
        return 0;
    }
}

// The value is first rounded to single precision, then printed with up to 7 significant digits.
// Infinities, NaN and zero all give "0".
QString SingleText(double value)
{
    const float single = float(value);
    if (!std::isfinite(single)) return QStringLiteral("0");
    if (single == 0) return QStringLiteral("0");
    return QString::number(double(single), 'G', 7);
}

namespace {

// Twips beyond the range of a single are unreadable, not infinite.
float SingleField(const QString& field)
{
    const double value = LeadingNumber(field);
    return std::fabs(value) <= double(std::numeric_limits<float>::max()) ? float(value) : 0.0f;
}

} // namespace

// The first call hands over the text and the rest continue on it, so this replaces GetToken's
// shared text. A field left missing comes out as "" and reads as 0.
bool ParseWindowPos(const QString& value, WindowPos& pos)
{
    if (value.isEmpty()) return false;
    qint32 position = 0;
    pos.left = SingleField(GetToken(value, position));
    pos.top = SingleField(GetToken(QString(), position));
    pos.width = SingleField(GetToken(QString(), position));
    pos.height = SingleField(GetToken(QString(), position));
    return true;
}
