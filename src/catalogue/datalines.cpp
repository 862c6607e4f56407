// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/datalines.h"

#include "catalogue/catalogue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "foundation/helpers.h"

// A record's "DATA" line and the fields of the catalogue's values, both ways.

using namespace datalines;

namespace datalines {

const QString SettingSection = QStringLiteral("Setting");
const QString DataSection = QStringLiteral("DATA");
const QString ChannelSection = QStringLiteral("チャンネル略称");

// Two characters the original runtime's numeric test accepts: two digits, or one digit beside a
// sign, a decimal point or a space.
bool IsNumericPair(QStringView pair)
{
    auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    auto companion = [](QChar c) { return c == u'+' || c == u'-' || c == u'.' || c == u' '; };
    if (pair.size() == 1) return digit(pair[0]);
    if (digit(pair[0]) && digit(pair[1])) return true;
    return (digit(pair[1]) && companion(pair[0])) || (digit(pair[0]) && companion(pair[1]));
}

// Reads "n" or "nn" ... of at most maxDigits digits at pos; false when there is none.
bool ReadNumber(QStringView text, qsizetype& pos, int maxDigits, int& value)
{
    value = 0;
    int digits = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9' && digits < maxDigits) {
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

bool Expect(QStringView text, qsizetype& pos, QChar c)
{
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

QStringView Trimmed(QStringView text)
{
    return text.trimmed();
}

// "yyyy/mm/dd hh:mm:ss" (the time or its seconds may be missing).
bool ParseDateText(QStringView text, VbDate& date)
{
    text = Trimmed(text);
    qsizetype pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!ReadNumber(text, pos, 4, y) || !Expect(text, pos, u'/') || !ReadNumber(text, pos, 2, mo) ||
        !Expect(text, pos, u'/') || !ReadNumber(text, pos, 2, d))
        return false;
    if (pos < text.size()) {
        if (!Expect(text, pos, u' ')) return false;
        while (pos < text.size() && text[pos] == u' ')
            ++pos;
        if (!ReadNumber(text, pos, 2, h) || !Expect(text, pos, u':') || !ReadNumber(text, pos, 2, mi))
            return false;
        if (Expect(text, pos, u':') && !ReadNumber(text, pos, 2, s)) return false;
    }
    if (pos != text.size() || y < 100 || !QDate::isValid(y, mo, d) || h > 23 || mi > 59 || s > 59)
        return false;
    date = DateSerial(y, mo, d, h, mi, s);
    return true;
}

// "hh:mm" (seconds allowed).
bool ParseTimeText(QStringView text, VbDate& time)
{
    text = Trimmed(text);
    qsizetype pos = 0;
    int h = 0, m = 0, s = 0;
    if (!ReadNumber(text, pos, 2, h) || !Expect(text, pos, u':') || !ReadNumber(text, pos, 2, m))
        return false;
    if (Expect(text, pos, u':') && !ReadNumber(text, pos, 2, s)) return false;
    if (pos != text.size() || h > 23 || m > 59 || s > 59) return false;
    time = TimeSerial(h, m, s);
    return true;
}

bool ParseSizeText(QStringView text, qint64& size)
{
    text = Trimmed(text);
    if (text.isEmpty()) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(text[i] >= u'0' && text[i] <= u'9') && !(i == 0 && text[i] == u'-')) return false;
    bool ok = false;
    size = text.toLongLong(&ok);
    return ok;
}

// As printf's "%0*d" writes it: a sign, then the digits padded with zeros to the width.
// Returns the units written to at, which has room for 24.
int PutNumber(char16_t* at, qint64 value, int width)
{
    char16_t digits[20];
    int k = 0;
    const bool negative = value < 0;
    quint64 rest = negative ? 0 - quint64(value) : quint64(value);
    do {
        digits[k++] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest);
    int w = 0;
    if (negative) {
        at[w++] = u'-';
        --width;
    }
    for (int pad = width - k; pad > 0; --pad)
        at[w++] = u'0';
    while (k)
        at[w++] = digits[--k];
    return w;
}

void AppendNumber(QString& out, qint64 value, int width)
{
    char16_t text[24];
    out.append(reinterpret_cast<const QChar*>(text), PutNumber(text, value, width));
}

// Written for every record at each save: "yyyy/mm/dd hh:mm:ss".
void AppendDateText(QString& out, VbDate date)
{
    const DateFields f = SplitDate(date);
    char16_t text[128];
    int w = PutNumber(text, f.year, 4);
    const int fields[5] = {f.month, f.day, f.hour, f.minute, f.second};
    const char16_t before[5] = {u'/', u'/', u' ', u':', u':'};
    for (int i = 0; i < 5; ++i) {
        text[w++] = before[i];
        w += PutNumber(text + w, fields[i], 2);
    }
    out.append(reinterpret_cast<const QChar*>(text), w);
}

void AppendDurationText(QString& out, VbDate duration)
{
    const DateFields f = SplitDate(duration);
    char16_t text[64];
    int w = PutNumber(text, f.hour, 2);
    text[w++] = u':';
    w += PutNumber(text + w, f.minute, 2);
    out.append(reinterpret_cast<const QChar*>(text), w);
}

QString DurationText(VbDate duration)
{
    QString text;
    AppendDurationText(text, duration);
    return text;
}

// Folder, status and channel are written bare; one holding a comma would shift the fields
// after it, so such a value is quoted (which the field splitter reads back unquoted). A quote
// inside a quoted value is doubled; the plain splitter cannot read that, SplitQuoted can.
QString Quoted(const QString& text)
{
    QString inner = text;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString Field(const QString& text)
{
    if (!text.contains(u'"')) return text.contains(u',') ? u'"' + text + u'"' : text;
    if (text.contains(u',') || text.startsWith(u'"') || text.startsWith(u' ')) return Quoted(text);
    return text; // a quote inside a bare value reads back as it is
}

// Field and Quoted, added to out.
void AppendQuoted(QString& out, QStringView text)
{
    out += u'"';
    for (qsizetype from = 0;;) {
        const qsizetype quote = text.indexOf(u'"', from);
        if (quote < 0) {
            out += text.sliced(from);
            break;
        }
        out += text.sliced(from, quote + 1 - from);
        out += u'"';
        from = quote + 1;
    }
    out += u'"';
}

void AppendField(QString& out, const QString& text)
{
    const bool comma = text.contains(u',');
    if (!text.contains(u'"')) {
        if (comma) {
            out += u'"';
            out += text;
            out += u'"';
        } else {
            out += text;
        }
    } else if (comma || text.startsWith(u'"') || text.startsWith(u' ')) {
        AppendQuoted(out, text);
    } else {
        out += text;
    }
}

bool IsFieldSpace(QChar c)
{
    return c == u' ' || c == QChar(0x3000);
}

// Comma-separated fields as the plain splitter reads them, except that a quoted field may hold
// doubled quotes. False when a quoted field is not closed or not followed by a comma.
bool SplitQuoted(QStringView text, QStringList& fields)
{
    fields.clear();
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        while (i < n && IsFieldSpace(text[i]))
            ++i;
        QString field;
        if (i < n && text[i] == u'"') {
            ++i;
            while (true) {
                if (i >= n) return false;
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            if (i < n && text[i] != u',') return false;
        } else {
            while (i < n && text[i] != u',')
                field += text[i++];
        }
        fields.append(field);
        if (i >= n) return true;
        ++i; // the comma
    }
}

// One field as GetToken reads it from text at position (1-based, as GetToken keeps it), as a
// part of text: a quoted field ends at its quote and the character after it is passed over.
QStringView TokenAt(QStringView text, qsizetype& position)
{
    if (position <= 0) position = 1;
    const qsizetype length = text.size();
    qsizetype i = position - 1; // 0-based from here
    if (length < i + 1) return {};
    while (i < length && (text[i] == u' ' || text[i] == QChar(0x3000)))
        ++i;
    if (i < length && text[i] == u'"') {
        const qsizetype start = ++i;
        while (i < length && text[i] != u'"')
            ++i;
        const QStringView field = text.sliced(start, i - start);
        position = i < length ? i + 3 : i + 1;
        return field;
    }
    const qsizetype start = i;
    while (i < length && text[i] != u',' && text[i] != u'\r')
        ++i;
    const QStringView field = text.sliced(start, i - start);
    if (i < length && text[i] == u'\r' && i + 1 < length && text[i + 1] == u'\n') ++i;
    position = i < length ? i + 2 : i + 1;
    return field;
}

QStringList SplitPlain(const QString& text, int count)
{
    QStringList fields;
    qint32 pos = 0;
    fields.append(GetToken(text, pos));
    for (int i = 1; i < count; ++i)
        fields.append(GetToken(QString(), pos));
    if (pos <= text.size()) fields.append(QString()); // more fields than asked for
    return fields;
}

} // namespace datalines

QString Catalogue::TitleOf(const QString& fileName)
{
    return TitleIn(fileName).toString();
}

QStringView Catalogue::TitleIn(QStringView fileName)
{
    // WithoutExt, then the numeric pair off its end.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0) return {};
    QStringView base = fileName.first(dot);
    const QStringView tail = base.right(2);
    if (!tail.isEmpty() && IsNumericPair(tail)) base = base.first(std::max<qsizetype>(0, base.size() - 2));
    return base;
}

namespace datalines {

void AppendDataLine(QString& line, const VideoRec& rec)
{
    line.reserve(line.size() + rec.Folder.size() + rec.FileName.size() + rec.Status.size() +
                 rec.Channel.size() + 64);
    AppendField(line, rec.Folder);
    line += u',';
    AppendQuoted(line, rec.FileName);
    line += u',';
    AppendDateText(line, rec.FileDate);
    line += u',';
    AppendField(line, rec.Status);
    line += u',';
    AppendDurationText(line, rec.Duration);
    line += u',';
    AppendField(line, rec.Channel);
    line += u',';
    AppendNumber(line, rec.Size, 1);
}

} // namespace datalines

QString Catalogue::DataLine(const VideoRec& rec)
{
    QString line;
    AppendDataLine(line, rec);
    return line;
}

namespace datalines {

bool RecordOf(const QStringList& fields, VideoRec& rec)
{
    if (fields.size() != 7) return false; // more than seven: something unquoted held a comma
    VideoRec r;
    r.Folder = fields[0];
    r.FileName = fields[1];
    if (!ParseDateText(fields[2], r.FileDate)) return false;
    r.Status = fields[3];
    if (!ParseTimeText(fields[4], r.Duration)) return false;
    r.Channel = fields[5];
    if (!ParseSizeText(fields[6], r.Size)) return false;
    rec = r;
    return true;
}

bool HasDoubledQuote(QStringView text)
{
    for (qsizetype i = text.indexOf(u'"'); i >= 0 && i + 1 < text.size(); i = text.indexOf(u'"', i + 1))
        if (text[i + 1] == u'"') return true;
    return false;
}

QString TextOf(QStringView field, QString* last)
{
    if (!last || field.isEmpty()) return field.toString();
    if (*last != field) *last = field.toString();
    return *last;
}

// RecordOf(SplitPlain(text, 7)) without a list: the seven fields as parts of the text.
bool PlainRecordOf(QStringView text, VideoRec& rec, RepeatedTexts* repeated)
{
    QStringView fields[7];
    qsizetype position = 0;
    for (QStringView& field : fields)
        field = TokenAt(text, position);
    if (position <= text.size()) return false; // more than seven fields
    VbDate date = 0;
    VbDate duration = 0;
    qint64 size = 0;
    if (!ParseDateText(fields[2], date) || !ParseTimeText(fields[4], duration) ||
        !ParseSizeText(fields[6], size))
        return false;
    rec.Folder = TextOf(fields[0], repeated ? &repeated->folder : nullptr);
    rec.FileName = fields[1].toString();
    rec.FileDate = date;
    rec.Status = TextOf(fields[3], repeated ? &repeated->status : nullptr);
    rec.Duration = duration;
    rec.Channel = TextOf(fields[5], repeated ? &repeated->channel : nullptr);
    rec.Size = size;
    return true;
}

bool ParseRecord(const QString& text, VideoRec& rec, RepeatedTexts* repeated)
{
    if (text.isEmpty()) return false; // an empty text would make the splitter continue on an earlier one
    VideoRec r;
    QStringList quoted;
    // Doubled quotes come from a value that held a quote; anything else reads as it always did.
    const bool doubled = HasDoubledQuote(text);
    bool ok = doubled && SplitQuoted(text, quoted) && RecordOf(quoted, r);
    if (!ok) ok = PlainRecordOf(text, r, repeated);
    if (!ok && !doubled && text.contains(u'"')) ok = SplitQuoted(text, quoted) && RecordOf(quoted, r);
    if (!ok) return false;
    rec = std::move(r);
    return true;
}

} // namespace datalines

bool Catalogue::ParseDataLine(const QString& text, VideoRec& rec)
{
    return ParseRecord(text, rec, nullptr);
}

namespace datalines {

// The record number of a "DATA" key: its value when it is a number in canonical decimal
// that fits 32 bits, else -1.
qint32 RecordNumber(const QString& key)
{
    const qsizetype size = key.size();
    if (size == 0 || size > 10 || (size > 1 && key[0] == u'0')) return -1;
    qint64 value = 0;
    for (QChar c : key) {
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= std::numeric_limits<qint32>::max() ? qint32(value) : -1;
}

} // namespace datalines
