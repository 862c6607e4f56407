// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"
#include "catalogue/cataloguefile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "catalogue/filelistsink.h"
#include "catalogue/recordindex.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "foundation/settings.h"

// The "DATA" section and the other catalogue values of the data file.

namespace {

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

} // namespace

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

namespace {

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

} // namespace

QString Catalogue::DataLine(const VideoRec& rec)
{
    QString line;
    AppendDataLine(line, rec);
    return line;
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

bool HasDoubledQuote(QStringView text)
{
    for (qsizetype i = text.indexOf(u'"'); i >= 0 && i + 1 < text.size(); i = text.indexOf(u'"', i + 1))
        if (text[i + 1] == u'"') return true;
    return false;
}

// Folder, status and channel repeat from one record to the next: one equal to the last
// shares its text rather than holding a copy of its own.
struct RepeatedTexts
{
    QString folder;
    QString status;
    QString channel;
};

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

} // namespace

bool Catalogue::ParseDataLine(const QString& text, VideoRec& rec)
{
    return ParseRecord(text, rec, nullptr);
}

namespace {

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

} // namespace

void Catalogue::ReadDataSection()
{
    CancelSearch();
    const CatalogueFile& file = CatalogueFile::Of(AppPref());
    Records = RecList();
    Records.Items = file.Records();
    m_unreadableData = file.UnreadableLines();
    Browsed = RecList();
    m_browsing = false;
    m_index->Invalidate();
}

void Catalogue::WriteDataSection(bool recordingTabCurrent)
{
    if (!recordingTabCurrent) ShowCatalogue();
    WriteCatalogue();
}

void Catalogue::WriteCatalogue()
{
    RecList& list = Records;
    // Read through a const view: a list still shared with the data file's copy is copied only
    // when a record's number really changes.
    const QVector<VideoRec>& items = std::as_const(list.Items);
    qint32 j = 0;
    for (qsizetype k = 0; k < items.size(); ++k) {
        const VideoRec& rec = items[k];
        if (rec.Forgotten || rec.Missing) continue;
        if (rec.DataIndex != j) list.Items[k].DataIndex = j;
        ++j;
    }
    // The file shares the records with the list: nothing is copied until one of them changes.
    CatalogueFile::Of(AppPref()).Replace(list.Items, m_unreadableData);
    if (!m_browsing) m_index->Invalidate();
}

void Catalogue::ReadChannelKeys()
{
    QStringList keys;
    AppPref().GetSectionKeys(ChannelSection, keys);
    ChannelKeys = keys;
}

void Catalogue::LoadAutoUpdateTime()
{
    AutoUpdateTime = Settings::AutoUpdateTime();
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
        ffList().Items.append(rec);
    }
}

void Catalogue::WriteFolderEntry(const VideoRec& rec)
{
    AppPref().SaveSetting(rec.Folder, rec.FileName,
                          Field(rec.Status) + u',' + DurationText(rec.Duration) + u',' + Field(rec.Channel) +
                              u',' + QString::number(rec.Size));
}

// A row's tag indexes the list shown: rows shown for one list would name other files in the
// next.
void Catalogue::NewBrowsedList()
{
    if (!m_browsing || m_in.catalogue) CancelSearch();
    const qint32 mode = m_browsing && Browsed.Mode != 0 ? Browsed.Mode : 1;
    Browsed = RecList();
    Browsed.Mode = mode;
    m_browsing = true;
    ++m_listGeneration;
    m_index->Invalidate();
    ClearRows();
}

QString Catalogue::PathOfTag(int tag) const
{
    if (tag < 0 || tag >= ffList().Count()) return {};
    const VideoRec& rec = ffList().Items.at(tag);
    return JoinPath(rec.Folder, rec.FileName);
}

int Catalogue::TagOfPath(int tag, const QString& path) const
{
    if (PathOfTag(tag) == path) return tag;
    // A move of many files asks once per file: through the names' index, not over the list.
    m_index->Sync(ffList());
    const QStringView name = QStringView(path).mid(path.lastIndexOf(u'\\') + 1);
    for (int k : m_index->Candidates(name))
        if (ffList().Listed(k) && PathOfTag(k) == path) return k;
    return -1;
}

void Catalogue::ClearRows()
{
    ffList().ClearListed();
    if (sink) sink->Clear();
    // A search under way lists the rows again from the first record.
    if (!m_browsing) {
        m_rowsDone = 0;
        m_rowsCounted = 0;
    }
}

void Catalogue::ShowCatalogue()
{
    m_browsing = false;
    Browsed = RecList();
    ++m_listGeneration;
    m_index->Invalidate();
    ClearRows();
}

void Catalogue::PutCatalogueAside(qint32 mode)
{
    // What the search learned would reach rows no longer shown; the next one learns it again.
    if (!m_browsing) CancelSearch();
    m_browsing = true;
    Browsed = RecList();
    Browsed.Mode = mode;
    ++m_listGeneration;
    m_index->Invalidate();
    // The catalogue's rows go; its records keep their marks for its return.
    if (sink) sink->Clear();
}

// ---------------------------------------------------------------------------------------
// CatalogueFile

namespace {

const QString CountKey = QStringLiteral("Count");

bool IsCountKey(const QString& key)
{
    return key.size() == 5 && key.compare(CountKey, Qt::CaseInsensitive) == 0;
}

bool ByNumber(const VideoRec& a, const VideoRec& b)
{
    return a.DataIndex < b.DataIndex;
}

// A record as its line reads back: what the catalogue marked on it at run time is not saved.
VideoRec AsRead(const VideoRec& rec)
{
    VideoRec read;
    read.Folder = rec.Folder;
    read.FileName = rec.FileName;
    read.FileDate = rec.FileDate;
    read.Status = rec.Status;
    read.Duration = rec.Duration;
    read.Channel = rec.Channel;
    read.Size = rec.Size;
    read.DataIndex = rec.DataIndex;
    return read;
}

} // namespace

CatalogueFile::CatalogueFile(ClassPref3& pref) : m_pref(pref) {}

CatalogueFile& CatalogueFile::Of(ClassPref3& pref)
{
    if (auto* file = dynamic_cast<CatalogueFile*>(pref.Keeper(DataSection))) return *file;
    auto file = std::make_shared<CatalogueFile>(pref);
    CatalogueFile& made = *file;
    pref.KeepSection(DataSection, std::move(file));
    return made;
}

void CatalogueFile::Clear()
{
    m_order = {};
    m_records = {};
    m_texts = {};
    m_unreadable = {};
    m_settled = false;
    m_canonical = false;
    m_skips = false;
    m_written = false;
    m_keys = {};
    m_numbers = {};
    m_numbersIndexed = false;
    m_holes = {};
    m_topNumber = -1;
    m_folder = m_status = m_channel = QString();
}

void CatalogueFile::Reserve(qsizetype entries)
{
    if (m_settled || !m_order.empty()) return;
    m_order.reserve(size_t(entries));
    m_records.reserve(entries);
}

qint32 CatalogueFile::PositionOf(qint32 number)
{
    if (number > m_topNumber) return -1;
    if (!m_numbersIndexed) {
        // Numbers mostly come in rising order, and need no index until one does not.
        m_numbers.reserve(qsizetype(m_order.size()));
        for (size_t p = 0; p < m_order.size(); ++p) {
            const qint32 item = m_order[p];
            const qint32 n = item >= 0 ? m_records[item].DataIndex : RecordNumber(m_texts[~item].key);
            if (n >= 0) m_numbers.insert(n, qint32(p));
        }
        m_numbersIndexed = true;
    }
    return m_numbers.value(number, -1);
}

void CatalogueFile::Put(const QString& key, const QString& value, const QString* comment)
{
    const qint32 number = RecordNumber(key);
    if (m_settled) {
        if (number >= 0 && (!comment || comment->isEmpty()) && PutInPlace(number, value)) return;
        Unsettle();
    }
    if (key.isEmpty()) {
        m_texts.push_back(Text{key, value, comment ? *comment : QString()});
        m_order.push_back(~qint32(m_texts.size() - 1));
        m_holes.insert(qint32(m_order.size() - 1));
        return;
    }
    const QString lcKey = number < 0 ? key.toLower() : QString();
    qint32 at = number >= 0 ? PositionOf(number) : m_keys.value(lcKey, -1);
    if (at < 0 && !m_holes.empty()) {
        // A new key takes the place of the first entry without one, as the store's texts do.
        at = *m_holes.begin();
        m_holes.erase(m_holes.begin());
        if (number >= 0) {
            m_topNumber = std::max(m_topNumber, number);
            if (m_numbersIndexed) m_numbers.insert(number, at);
        } else {
            m_keys.insert(lcKey, at);
        }
    }
    if (number < 0) {
        if (at < 0) {
            m_texts.push_back(Text{key, value, comment ? *comment : QString()});
            m_order.push_back(~qint32(m_texts.size() - 1));
            m_keys.insert(lcKey, qint32(m_order.size() - 1));
            return;
        }
        Text& text = m_texts[~m_order[at]];
        text.key = key;
        text.value = value;
        if (comment) text.comment = *comment;
        return;
    }

    const qint32 old = at < 0 ? -1 : m_order[at];
    const QString kept = old < 0 && at >= 0 ? m_texts[~old].comment : QString();
    const QString& note = comment ? *comment : kept;
    // A line the record writes back exactly is kept as the record alone.
    VideoRec rec;
    RepeatedTexts repeated{std::move(m_folder), std::move(m_status), std::move(m_channel)};
    bool plain = note.isEmpty() && ParseRecord(value, rec, &repeated);
    m_folder = std::move(repeated.folder);
    m_status = std::move(repeated.status);
    m_channel = std::move(repeated.channel);
    if (plain) {
        m_line.clear();
        AppendDataLine(m_line, rec);
        plain = m_line == value;
    }
    if (old >= 0) m_records[old].DataIndex = -1; // the key's earlier record is gone
    qint32 item = 0;
    if (plain) {
        rec.DataIndex = number;
        if (old >= 0) {
            m_records[old] = std::move(rec);
            item = old;
        } else {
            m_records.append(std::move(rec));
            item = qint32(m_records.size() - 1);
        }
    } else if (old < 0 && at >= 0) {
        m_texts[~old] = Text{key, value, note};
        item = old;
    } else {
        m_texts.push_back(Text{key, value, note});
        item = ~qint32(m_texts.size() - 1);
    }
    if (at >= 0) {
        m_order[at] = item;
        return;
    }
    m_order.push_back(item);
    m_topNumber = std::max(m_topNumber, number);
    if (m_numbersIndexed) m_numbers.insert(number, qint32(m_order.size() - 1));
}

void CatalogueFile::Remove(const QString& key)
{
    Unsettle();
    if (key.isEmpty()) {
        if (!m_holes.empty()) m_texts[~m_order[*m_holes.begin()]].value.clear();
        return;
    }
    const qint32 number = RecordNumber(key);
    const QString lcKey = key.toLower();
    const qint32 at = number >= 0 ? PositionOf(number) : m_keys.value(lcKey, -1);
    if (at < 0) return;
    if (number >= 0)
        m_numbers.remove(number);
    else
        m_keys.remove(lcKey);
    // The entry stays in its place without key or value (its comment kept), for a new key.
    const qint32 item = m_order[at];
    if (item >= 0) {
        m_records[item].DataIndex = -1;
        m_texts.push_back(Text{});
        m_order[at] = ~qint32(m_texts.size() - 1);
    } else {
        m_texts[~item].key.clear();
        m_texts[~item].value.clear();
    }
    m_holes.insert(at);
}

// The entries as the catalogue reads them: records sorted by number up to "Count", the
// unreadable values; and the canonical form when the entries are just what a rewrite gives.
void CatalogueFile::Settle() const
{
    if (m_settled) return;
    m_settled = true;
    // From here on a record line stands for its number: the records get sorted.
    qint32 count = std::numeric_limits<qint32>::max();
    bool plainOnly = true;
    std::vector<std::pair<qint32, QString>> unreadable;
    for (qint32& item : m_order) {
        if (item >= 0) {
            item = std::as_const(m_records)[item].DataIndex;
            continue;
        }
        const Text& text = m_texts[~item];
        const qint32 number = RecordNumber(text.key);
        if (number < 0) {
            if (IsCountKey(text.key)) count = WholeNumber(QVariant(text.value));
            continue;
        }
        VideoRec rec;
        if (ParseRecord(text.value, rec, nullptr)) {
            rec.DataIndex = number;
            m_records.append(std::move(rec));
            plainOnly = false;
        } else if (!text.value.isEmpty()) {
            unreadable.emplace_back(number, text.value);
        }
    }
    m_records.removeIf([](const VideoRec& r) { return r.DataIndex < 0; });
    if (!std::is_sorted(m_records.cbegin(), m_records.cend(), ByNumber))
        std::sort(m_records.begin(), m_records.end(), ByNumber);
    const qsizetype kept =
        std::lower_bound(m_records.cbegin(), m_records.cend(), count,
                         [](const VideoRec& r, qint32 number) { return r.DataIndex < number; }) -
        m_records.cbegin();
    if (kept < m_records.size()) {
        // Records past "Count" are not the catalogue's; their lines stay as they were.
        for (qint32& item : m_order) {
            if (item < count) continue;
            const VideoRec* rec = RecordNumbered(item);
            m_texts.push_back(Text{QString::number(item), Catalogue::DataLine(*rec), QString()});
            item = ~qint32(m_texts.size() - 1);
        }
        m_records.resize(kept);
    }
    // Room asked for lines that gave no record goes back only when it is worth a copy.
    if (m_records.capacity() - m_records.size() > m_records.size() / 8 + 64) m_records.squeeze();
    std::sort(unreadable.begin(), unreadable.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, value] : unreadable)
        if (number < count) m_unreadable.append(value);

    // The form a rewrite gives: records 0 .. n - 1, the unreadable lines after them, "Count".
    const qsizetype n = m_records.size();
    const qsizetype lines = n + m_unreadable.size();
    bool canonical = plainOnly && qsizetype(m_order.size()) == lines + 1;
    for (qsizetype p = 0; canonical && p < n; ++p)
        canonical = m_order[p] == p;
    for (qsizetype p = n; canonical && p < lines; ++p) {
        const qint32 item = m_order[p];
        canonical = item < 0 && m_texts[~item].key == QString::number(p) &&
                    m_texts[~item].value == m_unreadable.at(p - n) && m_texts[~item].comment.isEmpty();
    }
    if (canonical && m_order.back() < 0) {
        const Text& last = m_texts[~m_order.back()];
        canonical = last.key == CountKey && last.value == QString::number(lines) && last.comment.isEmpty();
    } else {
        canonical = false;
    }
    if (canonical) {
        m_canonical = true;
        m_order = {};
        m_texts = {};
    }
    m_keys = {};
    m_numbers = {};
    m_numbersIndexed = false;
    m_holes = {};
}

const VideoRec* CatalogueFile::RecordNumbered(qint32 number) const
{
    if (m_canonical) {
        if (!m_skips) return number >= 0 && number < m_records.size() ? &std::as_const(m_records)[number] : nullptr;
        for (const VideoRec& rec : std::as_const(m_records))
            if (!rec.Forgotten && !rec.Missing && rec.DataIndex == number) return &rec;
        return nullptr;
    }
    const auto it = std::lower_bound(m_records.cbegin(), m_records.cend(), number,
                                     [](const VideoRec& r, qint32 n) { return r.DataIndex < n; });
    return it != m_records.cend() && it->DataIndex == number ? &*it : nullptr;
}

// A record's line rewritten with another record's: the rename of a file.
bool CatalogueFile::PutInPlace(qint32 number, const QString& value)
{
    const VideoRec* at = RecordNumbered(number);
    if (!at) return false;
    if (!m_canonical) {
        // A number whose line is a text keeps it as a text.
        for (qint32 item : m_order)
            if (item < 0 && RecordNumber(m_texts[~item].key) == number) return false;
    }
    VideoRec rec;
    if (!ParseRecord(value, rec, nullptr) || Catalogue::DataLine(rec) != value) return false;
    rec.DataIndex = number;
    m_records[at - m_records.cbegin()] = std::move(rec);
    return true;
}

// Back to the form entries come in: each record line by its index, each key found again.
void CatalogueFile::Unsettle()
{
    if (!m_settled) return;
    std::vector<qint32> order;
    std::vector<Text> texts;
    QVector<VideoRec> records;
    if (m_canonical) {
        qint32 j = 0;
        for (const VideoRec& rec : std::as_const(m_records)) {
            if (rec.Forgotten || rec.Missing) continue;
            records.append(AsRead(rec));
            records.back().DataIndex = j;
            order.push_back(j++);
        }
        for (const QString& line : std::as_const(m_unreadable)) {
            texts.push_back(Text{QString::number(j++), line, QString()});
            order.push_back(~qint32(texts.size() - 1));
        }
        texts.push_back(Text{CountKey, QString::number(j), QString()});
        order.push_back(~qint32(texts.size() - 1));
    } else {
        for (const qint32 item : m_order) {
            if (item >= 0) {
                records.append(*RecordNumbered(item));
                order.push_back(qint32(records.size() - 1));
            } else {
                texts.push_back(std::move(m_texts[~item]));
                order.push_back(~qint32(texts.size() - 1));
            }
        }
    }
    Clear();
    m_order = std::move(order);
    m_texts = std::move(texts);
    m_records = std::move(records);
    for (size_t p = 0; p < m_order.size(); ++p) {
        const qint32 item = m_order[p];
        const qint32 number = item >= 0 ? std::as_const(m_records)[item].DataIndex : RecordNumber(m_texts[~item].key);
        if (number >= 0)
            m_topNumber = std::max(m_topNumber, number);
        else if (!m_texts[~item].key.isEmpty())
            m_keys.insert(m_texts[~item].key.toLower(), qint32(p));
        else
            m_holes.insert(qint32(p));
    }
}

QVector<VideoRec> CatalogueFile::Records() const
{
    Settle();
    if (!m_written) return m_records;
    QVector<VideoRec> written;
    for (const VideoRec& rec : std::as_const(m_records))
        if (!rec.Forgotten && !rec.Missing) written.append(AsRead(rec));
    return written;
}

QStringList CatalogueFile::UnreadableLines() const
{
    Settle();
    return m_unreadable;
}

void CatalogueFile::Replace(const QVector<VideoRec>& records, const QStringList& unreadable)
{
    m_pref.PlaceKeptSection(DataSection);
    Clear();
    m_records = records;
    m_unreadable = unreadable;
    m_settled = true;
    m_canonical = true;
    m_skips = std::any_of(records.cbegin(), records.cend(),
                          [](const VideoRec& r) { return r.Forgotten || r.Missing; });
    m_written = true;
}

bool CatalogueFile::Get(const QString& key, QString* value, QString* comment) const
{
    Settle();
    const qint32 number = RecordNumber(key);
    if (m_canonical && number >= 0) {
        if (const VideoRec* rec = RecordNumbered(number)) {
            if (value) *value = Catalogue::DataLine(*rec);
            if (comment) comment->clear();
            return true;
        }
    }
    const QString lcKey = number < 0 ? key.toLower() : QString();
    bool found = false;
    ForEach([&](const QString& k, const QString& v, const QString& c) {
        if (key.isEmpty() ? !k.isEmpty() : number >= 0 ? RecordNumber(k) != number : k.toLower() != lcKey)
            return true;
        if (value) *value = v;
        if (comment) *comment = c;
        found = true;
        return false;
    });
    return found;
}

void CatalogueFile::ForEach(const EntryVisit& visit) const
{
    Settle();
    const QString none;
    const auto record = [&](const VideoRec& rec, qint32 number) {
        m_key.setNum(number);
        m_line.clear();
        AppendDataLine(m_line, rec);
        return visit(m_key, m_line, none);
    };
    if (!m_canonical) {
        for (const qint32 item : m_order) {
            if (item >= 0 ? !record(*RecordNumbered(item), item)
                          : !visit(m_texts[~item].key, m_texts[~item].value, m_texts[~item].comment))
                return;
        }
        return;
    }
    qint32 j = 0;
    for (const VideoRec& rec : std::as_const(m_records)) {
        if (rec.Forgotten || rec.Missing) continue;
        if (!record(rec, j++)) return;
    }
    for (const QString& line : m_unreadable) {
        m_key.setNum(j++);
        if (!visit(m_key, line, none)) return;
    }
    m_key.setNum(j);
    visit(CountKey, m_key, none);
}
