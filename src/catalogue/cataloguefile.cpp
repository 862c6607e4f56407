// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/cataloguefile.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "catalogue/catalogue.h"
#include "catalogue/datalines.h"
#include "foundation/helpers.h"

using namespace datalines;

namespace {

// IsCountKey matches it case-insensitively. It ends the canonical form, and its value bounds the
// record numbers that Settle keeps.
const QString CountKey = QStringLiteral("Count");

// The length check rejects most keys before the case-insensitive compare.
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
    // Fields not copied take VideoRec's defaults, so marks such as Forgotten and Missing are
    // dropped.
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
    // When pref keeps no keeper of this type for the section, one is made and handed over; the
    // reference is taken before the shared pointer moves into pref.
    if (auto* file = dynamic_cast<CatalogueFile*>(pref.Keeper(DataSection))) return *file;
    auto file = std::make_shared<CatalogueFile>(pref);
    CatalogueFile& made = *file;
    pref.KeepSection(DataSection, std::move(file));
    return made;
}

void CatalogueFile::Clear()
{
    // Returns the store to empty and unsettled; an m_topNumber of -1 makes PositionOf answer -1
    // for any number.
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
    // Only an empty, unsettled store reserves room.
    if (m_settled || !m_order.empty()) return;
    m_order.reserve(size_t(entries));
    m_records.reserve(entries);
}

qint32 CatalogueFile::PositionOf(qint32 number)
{
    // In m_order each position holds a record index (0 or more) or the complement of a text index.
    // A number above m_topNumber cannot be present. The map is built on the first call from
    // records' DataIndex, which is -1 for dropped ones so they are skipped, and from numbered text
    // keys. For a number present twice, the later position wins.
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
    // While settled, a numbered key with no comment is first tried in place; anything else returns
    // the store to entry form.
    if (m_settled) {
        if (number >= 0 && (!comment || comment->isEmpty()) && PutInPlace(number, value)) return;
        Unsettle();
    }
    // An empty key is kept as a text and marked as a hole, free for the next new key.
    if (key.isEmpty()) {
        m_texts.push_back(Text{key, value, comment ? *comment : QString()});
        m_order.push_back(~qint32(m_texts.size() - 1));
        m_holes.insert(qint32(m_order.size() - 1));
        return;
    }
    // Numbered keys are found by number and others by lower-cased key, so lookup ignores case.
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

    // old is what the position held: a record index, a text whose comment carries over when none
    // is given, or -1 for a new key.
    const qint32 old = at < 0 ? -1 : m_order[at];
    const QString kept = old < 0 && at >= 0 ? m_texts[~old].comment : QString();
    const QString& note = comment ? *comment : kept;
    // A line the record writes back exactly is kept as the record alone.
    VideoRec rec;
    // The last folder, status and channel texts are lent to ParseRecord and taken back, so they
    // carry from one Put to the next.
    RepeatedTexts repeated{std::move(m_folder), std::move(m_status), std::move(m_channel)};
    bool plain = note.isEmpty() && ParseRecord(value, rec, &repeated);
    m_folder = std::move(repeated.folder);
    m_status = std::move(repeated.status);
    m_channel = std::move(repeated.channel);
    // A value becomes a record only if it has no comment, parses, and writes back character for
    // character; any other line stays a text and is saved unchanged.
    if (plain) {
        m_line.clear();
        AppendDataLine(m_line, rec);
        plain = m_line == value;
    }
    // A dropped record is marked -1 for Settle to remove; when the new line is also a record, it
    // overwrites that slot below.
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
    // A new number goes at the end; the number map is updated only once it has been built.
    m_order.push_back(item);
    m_topNumber = std::max(m_topNumber, number);
    if (m_numbersIndexed) m_numbers.insert(number, qint32(m_order.size() - 1));
}

void CatalogueFile::Remove(const QString& key)
{
    // Removal works on the entry form. An empty key clears the value of the first hole; any other
    // key leaves its map, and its position becomes a hole.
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
    // A record's slot gets a fresh empty text, and its DataIndex of -1 makes Settle drop it.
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
    // Record items become their numbers. Numbered texts that parse become records too, which rules
    // out the canonical form. Numbered texts that fail to parse and are not empty are kept as
    // unreadable, with their number.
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
    // Drops records that Put or Remove marked -1, then sorts by number only when they are out of
    // order.
    m_records.removeIf([](const VideoRec& r) { return r.DataIndex < 0; });
    if (!std::is_sorted(m_records.cbegin(), m_records.cend(), ByNumber))
        std::sort(m_records.begin(), m_records.end(), ByNumber);
    // With Count 3 and records 0, 1, 2 and 5, kept is 3: record 5's position becomes a text
    // holding its data line, and the list is cut to 3. Text items are negative, so they always
    // stay below count.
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
    // Unreadable lines are ordered by number, and only those below Count are kept.
    std::sort(unreadable.begin(), unreadable.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, value] : unreadable)
        if (number < count) m_unreadable.append(value);

    // The form a rewrite gives: records 0 .. n - 1, the unreadable lines after them, "Count".
    const qsizetype n = m_records.size();
    const qsizetype lines = n + m_unreadable.size();
    // A canonical example: two records and one unreadable line give positions 0, 1, a text keyed 2
    // with that line, then Count 3, none with a comment.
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
    // ForEach regenerates canonical entries from the records, so the order and the texts are no
    // longer needed.
    if (canonical) {
        m_canonical = true;
        m_order = {};
        m_texts = {};
    }
    // Positions now hold record numbers rather than indices, so every lookup map is cleared.
    m_keys = {};
    m_numbers = {};
    m_numbersIndexed = false;
    m_holes = {};
}

const VideoRec* CatalogueFile::RecordNumbered(qint32 number) const
{
    // Without skipped records, a canonical number is the record's position; with Forgotten or
    // Missing records present, a scan finds it among the live ones; otherwise a binary search on
    // the sorted numbers finds it.
    if (m_canonical) {
        if (!m_skips)
            return number >= 0 && number < m_records.size() ? &std::as_const(m_records)[number] : nullptr;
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
    // The new line must parse and write back exactly, as Put requires of any record.
    if (!ParseRecord(value, rec, nullptr) || Catalogue::DataLine(rec) != value) return false;
    rec.DataIndex = number;
    // The offset is taken from the const data before operator[] can detach a list shared with the
    // catalogue's.
    m_records[at - std::as_const(m_records).constData()] = std::move(rec);
    return true;
}

// Back to the form entries come in: each record line by its index, each key found again.
void CatalogueFile::Unsettle()
{
    if (!m_settled) return;
    std::vector<qint32> order;
    std::vector<Text> texts;
    QVector<VideoRec> records;
    // Canonical form is rebuilt as live records numbered from 0 without run-time marks, then the
    // unreadable lines, then Count.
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
        // Otherwise each position keeps its place: numbers are looked up as records, and texts are
        // moved over.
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
    // Rebuilds m_topNumber, the lower-case key map and the holes; the number map waits for
    // PositionOf.
    for (size_t p = 0; p < m_order.size(); ++p) {
        const qint32 item = m_order[p];
        const qint32 number =
            item >= 0 ? std::as_const(m_records)[item].DataIndex : RecordNumber(m_texts[~item].key);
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
    // Records read from the file come back as they are; after Replace, only live records are
    // returned, stripped of run-time marks.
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
    // m_skips makes RecordNumbered scan whenever any record is Forgotten or Missing.
    m_skips = std::any_of(records.cbegin(), records.cend(),
                          [](const VideoRec& r) { return r.Forgotten || r.Missing; });
    m_written = true;
}

bool CatalogueFile::Get(const QString& key, QString* value, QString* comment) const
{
    Settle();
    const qint32 number = RecordNumber(key);
    // In canonical form, numbered keys come straight from the records. Other keys walk the
    // entries, and an empty key matches the first entry with an empty key.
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
    // Record lines are written into the reused m_key and m_line, so the texts a visit receives
    // last only until the next entry.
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
    // Canonical entries are numbered afresh: with three records (one of them Missing) and one
    // unreadable line, the keys are 0 and 1 for the records, 2 for the line, and Count is 3.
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
