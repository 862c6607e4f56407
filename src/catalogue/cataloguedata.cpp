#include "catalogue/catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "catalogue/recordindex.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"

// The "DATA" section and the other catalogue values of the data file.

namespace {

const QString SettingSection = QStringLiteral("Setting");
const QString DataSection = QStringLiteral("DATA");
const QString ChannelSection = QStringLiteral("チャンネル略称");

// Two characters the platform's numeric test accepts: two digits, or one digit beside a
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

// Written for every record at each save: formatted in one step rather than six.
QString DateText(VbDate date)
{
    const DateFields f = SplitDate(date);
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", f.year, f.month, f.day,
                                f.hour, f.minute, f.second);
    return QString::fromLatin1(text, std::clamp(n, 0, int(sizeof text) - 1));
}

QString DurationText(VbDate duration)
{
    const DateFields f = SplitDate(duration);
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%02d:%02d", f.hour, f.minute);
    return QString::fromLatin1(text, std::clamp(n, 0, int(sizeof text) - 1));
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

} // namespace

QString Catalogue::TitleOf(const QString& fileName)
{
    const QString base = WithoutExt(fileName);
    const QStringView tail = QStringView(base).right(2);
    if (!tail.isEmpty() && IsNumericPair(tail)) return base.left(std::max<qsizetype>(0, base.size() - 2));
    return base;
}

QString Catalogue::DataLine(const VideoRec& rec)
{
    const QString name = rec.FileName.contains(u'"') ? Quoted(rec.FileName) : u'"' + rec.FileName + u'"';
    return Field(rec.Folder) + u',' + name + u',' + DateText(rec.FileDate) + u',' + Field(rec.Status) + u',' +
           DurationText(rec.Duration) + u',' + Field(rec.Channel) + u',' + QString::number(rec.Size);
}

namespace {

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

} // namespace

bool Catalogue::ParseDataLine(const QString& text, VideoRec& rec)
{
    if (text.isEmpty()) return false; // an empty text would make the splitter continue on an earlier one
    VideoRec r;
    QStringList quoted;
    // Doubled quotes come from a value that held a quote; anything else reads as it always did.
    const bool doubled = text.contains(QStringLiteral("\"\""));
    bool ok = doubled && SplitQuoted(text, quoted) && RecordOf(quoted, r);
    if (!ok) ok = RecordOf(SplitPlain(text, 7), r);
    if (!ok && !doubled && text.contains(u'"')) ok = SplitQuoted(text, quoted) && RecordOf(quoted, r);
    if (!ok) return false;
    r.Title = TitleOf(r.FileName);
    rec = r;
    return true;
}

void Catalogue::ReadDataSection()
{
    ClassPref3& pref = AppPref();
    ffList = RecList();
    m_unreadableData.clear();
    const QStringList keys = pref.Keys(DataSection);
    // A file cut off before its "Count" still holds the records written ahead of it.
    const bool counted = keys.contains(QStringLiteral("Count"), Qt::CaseInsensitive);
    const qint32 n = counted ? WholeNumber(pref.GetSetting(DataSection, QStringLiteral("Count"), 0))
                             : std::numeric_limits<qint32>::max();
    if (n > 0) {
        // Only keys that exist: a huge "Count" must not mean billions of lookups.
        QVector<qint32> numbers;
        for (const QString& key : keys) {
            bool ok = false;
            const qint32 i = key.toInt(&ok);
            if (ok && i >= 0 && i < n && QString::number(i) == key) numbers.append(i);
        }
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        ffList.Items.reserve(numbers.size());
        for (qint32 i : numbers) {
            const QString value = pref.GetText(DataSection, QString::number(i), QString());
            VideoRec rec;
            if (ParseDataLine(value, rec)) {
                rec.DataIndex = i;
                ffList.Items.append(rec);
            } else if (!value.isEmpty()) {
                m_unreadableData.append(value);
            }
        }
    }
    SavedffList = ffList;
    m_index->Invalidate();
}

void Catalogue::WriteDataSection(bool recordingTabCurrent)
{
    if (!recordingTabCurrent) ffList = SavedffList;
    ClassPref3& pref = AppPref();
    pref.RemoveSection(DataSection);
    qint32 j = 0;
    for (VideoRec& rec : ffList.Items) {
        if (rec.Forgotten || rec.Missing) continue;
        pref.SaveSetting(DataSection, QString::number(j), DataLine(rec));
        rec.DataIndex = j;
        ++j;
    }
    // Lines this run could not read stay in the file for a later version or a hand repair.
    for (const QString& raw : std::as_const(m_unreadableData))
        pref.SaveSetting(DataSection, QString::number(j++), raw);
    pref.SaveSetting(DataSection, QStringLiteral("Count"), QString::number(j));
    m_index->Invalidate();
}

void Catalogue::ReadChannelKeys()
{
    QStringList keys;
    AppPref().GetSectionKeys(ChannelSection, keys);
    ChannelKeys = keys;
}

void Catalogue::LoadAutoUpdateTime()
{
    AutoUpdateTime = WholeNumber(AppPref().GetSetting(SettingSection, QStringLiteral("AutoUpdateTime"), 5));
    UpdateTick = AutoUpdateTime;
}

void Catalogue::ReadFolderSection(const QString& folder)
{
    ClassPref3& pref = AppPref();
    for (const QString& key : pref.Keys(folder)) {
        if (key.isEmpty()) continue;
        const QString value = pref.GetText(folder, key, QString());
        VideoRec rec;
        rec.Folder = folder;
        rec.FileName = key;
        if (!value.isEmpty()) {
            QStringList fields;
            if (!value.contains(QStringLiteral("\"\"")) || !SplitQuoted(value, fields))
                fields = SplitPlain(value, 4);
            while (fields.size() < 4)
                fields.append(QString());
            rec.Status = fields[0];
            const QString duration = fields[1];
            rec.Channel = fields[2];
            const QString size = fields[3];
            if (!ParseTimeText(duration, rec.Duration)) rec.Duration = 0;
            const double number = LeadingNumber(size);
            rec.Size = std::isfinite(number) && std::fabs(number) < 9.0e18 ? qint64(number) : 0;
        }
        ffList.Items.append(rec);
    }
}

void Catalogue::WriteFolderEntry(const VideoRec& rec)
{
    AppPref().SaveSetting(rec.Folder, rec.FileName,
                          Field(rec.Status) + u',' + DurationText(rec.Duration) + u',' + Field(rec.Channel) +
                              u',' + QString::number(rec.Size));
}

void Catalogue::ShowCatalogue()
{
    ffList = SavedffList;
    m_index->Invalidate();
}

void Catalogue::PutCatalogueAside(qint32 mode)
{
    if (ffList.Mode == 0) SavedffList = ffList;
    ffList.Mode = mode;
    m_index->Invalidate();
}
