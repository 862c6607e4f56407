#include "foundation/classpref3.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cp932.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/safewrite.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool s_saveBlocked = false;

struct PrefEntry
{
    QString Key; // "" for a free entry or a data entry
    QString Value;
    QString Comment;
};

struct PrefSection
{
    QString Name; // "" marks a free slot
    QString Comment;
    std::vector<PrefEntry> Entries;
    // Lower-cased key to its entry; a key is held by one entry of a section at most.
    QHash<QString, qsizetype> KeyIndex;
    std::set<qsizetype> Keyless;

    // A big section's entries, while nothing but walks, lookups, values put in place and whole
    // rewrites touch them, are held as the lines the file holds ("key=value" CR LF each, keys
    // unique and plain ASCII, every line reading back as itself) instead of as texts: such a
    // section then costs about its size on disk. Entries is empty meanwhile.
    QByteArray Packed;
    qsizetype PackedCount = 0;
    int PackedEdits = 0; // values put in place that moved the lines after them
    // Hash of the lower-cased key to the offset of its line, made at the first lookup.
    mutable QHash<quint64, qsizetype> PackedIndex;
    mutable bool PackedIndexed = false;

    bool isPacked() const { return !Packed.isEmpty(); }

    void dropPackedIndex() const
    {
        PackedIndex = QHash<quint64, qsizetype>();
        PackedIndexed = false;
    }

    void clearEntries()
    {
        Entries.clear();
        KeyIndex.clear();
        Keyless.clear();
        Packed = QByteArray();
        PackedCount = 0;
        PackedEdits = 0;
        dropPackedIndex();
    }
};

// Fewer entries than this are never packed: a small section gains nothing by it.
constexpr qsizetype PackFrom = 64;
// Keys longer than this are never packed.
constexpr qsizetype PackedKeyMax = 256;
// Values put in place that move the lines after them; past this a section is unpacked, so that
// a run of such changes never rebuilds the lookup index again and again.
constexpr int PackedEditsMax = 8;

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// The unit at i, any unit past ASCII as one byte past it.
char asciiAt(QByteArrayView text, qsizetype i)
{
    return text[i];
}

char asciiAt(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    return c < 0x80 ? char(c) : char(0x80);
}

// Whether a key (read as these bytes, or as this text) reads back as itself and can stand in a
// packed line.
template <typename View> bool packableKey(View key)
{
    if (key.isEmpty() || key.size() > PackedKeyMax) return false;
    const char first = asciiAt(key, 0);
    if (first == ';' || first == '#' || first == '[') return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char c = asciiAt(key, i);
        if (c < 0x20 || c > 0x7E || c == '=' || c == '&') return false;
    }
    return true;
}

// The hash of a packable key without regard to letter case.
template <typename View> quint64 packedKeyHash(View key)
{
    char lower[PackedKeyMax];
    const qsizetype n = std::min<qsizetype>(key.size(), PackedKeyMax);
    for (qsizetype i = 0; i < n; ++i)
        lower[i] = asciiLower(asciiAt(key, i));
    return quint64(qHash(QByteArrayView(lower, n), 0));
}

bool sameAsciiKey(QByteArrayView line, QStringView lcKey)
{
    if (line.size() != lcKey.size()) return false;
    for (qsizetype i = 0; i < line.size(); ++i)
        if (asciiLower(line[i]) != lcKey[i].unicode()) return false;
    return true;
}

// Calls visit(key, value, offset of the line) for each packed line until it returns false.
template <typename Visit> void forEachPacked(const QByteArray& packed, Visit visit)
{
    const char* data = packed.constData();
    const qsizetype size = packed.size();
    qsizetype pos = 0;
    while (pos < size) {
        const auto* lf = static_cast<const char*>(std::memchr(data + pos, '\n', size_t(size - pos)));
        const qsizetype end = lf - data; // the line's CR is at end - 1
        const auto* eq = static_cast<const char*>(std::memchr(data + pos, '=', size_t(end - pos)));
        const qsizetype cut = eq - data;
        if (!visit(QByteArrayView(data + pos, cut - pos), QByteArrayView(data + cut + 1, end - 1 - cut - 1),
                   pos))
            return;
        pos = end + 1;
    }
}

template <typename View> bool isBlank(View line)
{
    for (auto c : line)
        if (c != ' ') return false;
    return true;
}

// The first CR or LF from pos, else size.
qsizetype lineEnd(const QChar* data, qsizetype pos, qsizetype size)
{
    while (pos < size && data[pos] != u'\r' && data[pos] != u'\n')
        ++pos;
    return pos;
}

qsizetype lineEnd(const char* data, qsizetype pos, qsizetype size)
{
    while (pos < size && data[pos] != '\r' && data[pos] != '\n')
        ++pos;
    return pos;
}

// How many lines the text has at most: its LFs or its CRs, whichever are more.
qsizetype lineCount(QStringView text)
{
    return std::max(std::count(text.begin(), text.end(), u'\n'), std::count(text.begin(), text.end(), u'\r'));
}

qsizetype lineCount(QByteArrayView bytes)
{
    return std::max(std::count(bytes.begin(), bytes.end(), '\n'),
                    std::count(bytes.begin(), bytes.end(), '\r'));
}

// Splits at CR LF, a lone CR or a lone LF (files edited here end their lines with LF).
// Returns false at the end.
template <typename View> bool nextLine(View text, qsizetype& pos, View& line)
{
    const qsizetype size = text.size();
    if (pos >= size) return false;
    const auto* data = text.data();
    const qsizetype end = lineEnd(data, pos, size);
    line = text.sliced(pos, end - pos);
    pos = end + 1;
    if (end < size && data[end] == '\r' && pos < size && data[pos] == '\n') ++pos;
    return true;
}

QString decodeText(QStringView text)
{
    return text.toString();
}

// Code page 932 decodes alike whole or cut at line ends and at "=": neither byte can be the
// second of a pair or part of a reference, so each piece is decoded once, where it is kept.
QString decodeText(QByteArrayView bytes)
{
    return cp932::Decode(bytes);
}

// toLower, without its walk through the case tables for keys in plain lower-case ASCII.
QString lowerKey(const QString& key)
{
    for (QChar c : key)
        if (c.unicode() >= 0x80 || (c >= u'A' && c <= u'Z')) return key.toLower();
    return key;
}

// A line break inside a name, key or value would start a new line in the file and let stored
// text pose as headers or keys when read back. No text read from a file holds one.
void appendField(QByteArray& out, const QString& field)
{
    cp932::AppendOneLine(out, field);
}

bool startsWithMark(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xEF\xBB\xBF");
}

// The file as text when a byte-order mark says it is UTF-16 or UTF-8.
QString decodeMarked(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                             QStringConverter::Flag::Stateless);
        return utf16.decode(QByteArrayView(bytes).sliced(2));
    }
    return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
}

bool hasText(const QByteArray& bytes)
{
    for (char c : bytes)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') return true;
    return false;
}

} // namespace

struct ClassPref3::Impl
{
    std::vector<PrefSection> Slots;
    // Lower-cased name to the slots that hold it, in slot order. Free slots are kept apart.
    QHash<QString, std::set<qsizetype>> Names;
    std::set<qsizetype> Free;

    QString VersionText = QStringLiteral("データファイル 5.00");
    QString HeaderText;

    // The header line just read by Load: its slot comes to life only with the first new entry.
    bool Loading = false;
    bool HasPrepared = false;
    QString PreparedComment;

    qsizetype DataSection = -1;
    qsizetype DataNext = 0;

    QString LoadProblem;
    QString LoadedFrom; // the file the store was read from, for LoadOnce
    bool LoadedResult = false;
    QString SaveError;
    QString SavePath;
    QHash<QString, QString> Held; // host path to the reason a save fails, "" for a quiet hold

    // Decoded values of packed lines land here one after another.
    mutable QString Scratch;

    bool hasEntries() const
    {
        for (const PrefSection& s : Slots)
            if (!s.Name.isEmpty() && (!s.Entries.empty() || s.isPacked())) return true;
        return false;
    }

    // The packed lines become entries, in their order.
    static void unpack(PrefSection& s)
    {
        if (!s.isPacked()) return;
        const QByteArray packed = std::exchange(s.Packed, QByteArray());
        s.Entries.reserve(size_t(s.PackedCount));
        s.KeyIndex.reserve(s.PackedCount);
        forEachPacked(packed, [&s](QByteArrayView key, QByteArrayView value, qsizetype) {
            const QString k = QString::fromLatin1(key);
            s.KeyIndex.insert(lowerKey(k), qsizetype(s.Entries.size()));
            s.Entries.push_back(PrefEntry{k, cp932::Decode(value), QString()});
            return true;
        });
        s.PackedCount = 0;
        s.PackedEdits = 0;
        s.dropPackedIndex();
    }

    template <typename Visit> static void forEachKey(const PrefSection& s, Visit visit)
    {
        if (s.isPacked()) {
            forEachPacked(s.Packed, [&visit](QByteArrayView key, QByteArrayView, qsizetype) {
                visit(QString::fromLatin1(key));
                return true;
            });
            return;
        }
        for (const PrefEntry& e : s.Entries)
            if (!e.Key.isEmpty()) visit(e.Key);
    }

    // Appends the line of key and value to out when it reads back as both; false leaves out as
    // it was.
    bool appendPackedLine(QByteArray& out, QStringView key, QStringView value) const
    {
        if (!packableKey(key) || value.isEmpty()) return false;
        const qsizetype start = out.size();
        for (QChar c : key)
            out.append(char(c.unicode()));
        out.append('=');
        const qsizetype valueAt = out.size();
        bool plain = true;
        for (QChar c : value) {
            if (c.unicode() >= 0x80 || c == u'\r' || c == u'\n') {
                plain = false;
                break;
            }
        }
        // Plain ASCII without line breaks is written and read back as it is ("&#" included).
        cp932::AppendOneLine(out, value);
        if (!plain) {
            cp932::DecodeTo(Scratch, QByteArrayView(out).sliced(valueAt));
            if (Scratch != value) {
                out.truncate(start);
                return false;
            }
        }
        out.append("\r\n", 2);
        return true;
    }

    // The line of these bytes, as the file has it, when it reads back as itself and its key is
    // new to the section; false leaves the section as it was.
    bool packRaw(PrefSection& s, QByteArrayView key, QByteArrayView value, QSet<quint64>& seen) const
    {
        if (!packableKey(key) || value.isEmpty()) return false;
        const quint64 hash = packedKeyHash(key);
        if (seen.contains(hash)) return false;
        const qsizetype start = s.Packed.size();
        s.Packed.append(key.data(), key.size());
        s.Packed.append('=');
        bool plain = true;
        for (char c : value) {
            if (uchar(c) >= 0x80 || c == '&') {
                plain = false;
                break;
            }
        }
        if (plain) {
            s.Packed.append(value.data(), value.size());
        } else {
            // Kept as read only when writing what it reads as gives the same bytes.
            cp932::DecodeTo(Scratch, value);
            const qsizetype valueAt = s.Packed.size();
            cp932::AppendOneLine(s.Packed, Scratch);
            if (QByteArrayView(s.Packed).sliced(valueAt) != value) {
                s.Packed.truncate(start);
                return false;
            }
        }
        s.Packed.append("\r\n", 2);
        seen.insert(hash);
        ++s.PackedCount;
        return true;
    }

    bool packText(PrefSection& s, QStringView key, QStringView value, QSet<quint64>& seen) const
    {
        if (!s.Entries.empty() || !packableKey(key)) return false;
        const quint64 hash = packedKeyHash(key);
        if (seen.contains(hash) || !appendPackedLine(s.Packed, key, value)) return false;
        seen.insert(hash);
        ++s.PackedCount;
        return true;
    }

    // The offset of the packed line of that lower-cased key, -1 if none.
    static qsizetype packedLine(const PrefSection& s, const QString& lcKey)
    {
        for (QChar c : lcKey)
            if (c.unicode() < 0x20 || c.unicode() > 0x7E) return -1; // no packed key lowers to it
        if (lcKey.isEmpty() || lcKey.size() > PackedKeyMax) return -1;
        if (!s.PackedIndexed) {
            s.PackedIndex.reserve(s.PackedCount);
            bool usable = true;
            forEachPacked(s.Packed, [&](QByteArrayView key, QByteArrayView, qsizetype at) {
                const quint64 hash = packedKeyHash(key);
                usable = !s.PackedIndex.contains(hash);
                if (usable) s.PackedIndex.insert(hash, at);
                return usable;
            });
            // Two keys of one hash: looked up line by line instead.
            if (!usable) s.PackedIndex.clear();
            s.PackedIndexed = true;
        }
        qsizetype found = -1;
        const auto check = [&](QByteArrayView key, QByteArrayView, qsizetype at) {
            if (!sameAsciiKey(key, lcKey)) return true;
            found = at;
            return false;
        };
        if (s.PackedIndex.isEmpty()) {
            forEachPacked(s.Packed, check);
            return found;
        }
        const auto it = s.PackedIndex.constFind(packedKeyHash(QStringView(lcKey)));
        if (it == s.PackedIndex.cend()) return -1;
        const qsizetype at = it.value();
        const char* data = s.Packed.constData() + at;
        const auto* eq = static_cast<const char*>(std::memchr(data, '=', size_t(s.Packed.size() - at)));
        return sameAsciiKey(QByteArrayView(data, eq - data), lcKey) ? at : -1;
    }

    // The value of the packed line at that offset.
    static QString packedValue(const PrefSection& s, qsizetype at)
    {
        const char* data = s.Packed.constData();
        const auto* lf = static_cast<const char*>(std::memchr(data + at, '\n', size_t(s.Packed.size() - at)));
        const auto* eq = static_cast<const char*>(std::memchr(data + at, '=', size_t(lf - (data + at))));
        return cp932::Decode(QByteArrayView(eq + 1, lf - 1 - (eq + 1)));
    }

    // Puts the value of a key into a packed section in place (or at its end); false when the
    // line cannot be packed, the section being left as it was.
    bool putPacked(PrefSection& s, const QString& key, const QString& value) const
    {
        QByteArray line;
        if (!appendPackedLine(line, key, value)) return false;
        const qsizetype at = packedLine(s, lowerKey(key));
        if (at < 0) {
            const qsizetype end = s.Packed.size();
            s.Packed.append(line);
            ++s.PackedCount;
            if (s.PackedIndexed && !s.PackedIndex.isEmpty()) {
                const quint64 hash = packedKeyHash(QStringView(key));
                if (s.PackedIndex.contains(hash))
                    s.PackedIndex.clear();
                else
                    s.PackedIndex.insert(hash, end);
            }
            return true;
        }
        const char* data = s.Packed.constData();
        const auto* lf = static_cast<const char*>(std::memchr(data + at, '\n', size_t(s.Packed.size() - at)));
        const qsizetype length = lf + 1 - (data + at);
        s.Packed.replace(at, length, line);
        if (line.size() != length) {
            s.dropPackedIndex();
            ++s.PackedEdits;
        }
        return true;
    }

    const std::set<qsizetype>* slotsNamed(const QString& lcName) const
    {
        if (lcName.isEmpty()) return &Free;
        auto it = Names.constFind(lcName);
        return it == Names.constEnd() ? nullptr : &it.value();
    }

    qsizetype firstSlot(const QString& lcName) const
    {
        const auto* set = slotsNamed(lcName);
        return set && !set->empty() ? *set->begin() : -1;
    }

    void unlinkName(qsizetype slot)
    {
        PrefSection& s = Slots[slot];
        if (s.Name.isEmpty()) {
            Free.erase(slot);
            return;
        }
        auto it = Names.find(s.Name.toLower());
        if (it != Names.end()) {
            it->erase(slot);
            if (it->empty()) Names.erase(it);
        }
    }

    void linkName(qsizetype slot, const QString& name, const QString& lcName)
    {
        Slots[slot].Name = name;
        if (lcName.isEmpty())
            Free.insert(slot);
        else
            Names[lcName].insert(slot);
    }

    QString takePrepared()
    {
        QString comment;
        if (Loading && HasPrepared) {
            comment = PreparedComment;
            HasPrepared = false;
        }
        return comment;
    }

    // The slot a store goes to: the first of that name, else the first free one, else a new one.
    qsizetype slotFor(const QString& name, const QString& lcName)
    {
        qsizetype slot = firstSlot(lcName);
        if (slot >= 0) {
            Slots[slot].Name = name;
            return slot;
        }
        if (!Free.empty()) {
            // A free slot may still hold section "" (the lines before the first header); those
            // entries must not turn up under the header of whatever section comes next.
            slot = *Free.begin();
            Free.erase(Free.begin());
            PrefSection& s = Slots[slot];
            s.clearEntries();
            if (Loading) s.Comment = takePrepared();
            linkName(slot, name, lcName);
            return slot;
        }
        slot = qsizetype(Slots.size());
        Slots.emplace_back();
        Slots.back().Comment = takePrepared();
        linkName(slot, name, lcName);
        return slot;
    }

    static qsizetype appendEntry(PrefSection& s, const QString& key, const QString& lcKey)
    {
        const qsizetype i = qsizetype(s.Entries.size());
        s.Entries.push_back(PrefEntry{key, QString(), QString()});
        if (lcKey.isEmpty())
            s.Keyless.insert(i);
        else
            s.KeyIndex.insert(lcKey, i);
        return i;
    }

    // The entry of that key, else the first keyless entry, else a new one.
    static qsizetype entryFor(PrefSection& s, const QString& key, const QString& lcKey)
    {
        if (lcKey.isEmpty()) return s.Keyless.empty() ? appendEntry(s, key, lcKey) : *s.Keyless.begin();
        // One probe of the index whether the key is there or not.
        const qsizetype known = s.KeyIndex.size();
        qsizetype& index = s.KeyIndex[lcKey];
        if (s.KeyIndex.size() == known) return index;
        if (s.Keyless.empty()) {
            index = qsizetype(s.Entries.size());
            s.Entries.push_back(PrefEntry{key, QString(), QString()});
        } else {
            index = *s.Keyless.begin();
            s.Keyless.erase(s.Keyless.begin());
        }
        return index;
    }

    static const PrefEntry* findIn(const PrefSection& s, const QString& lcKey)
    {
        if (lcKey.isEmpty()) return s.Keyless.empty() ? nullptr : &s.Entries[*s.Keyless.begin()];
        auto it = s.KeyIndex.constFind(lcKey);
        return it == s.KeyIndex.constEnd() ? nullptr : &s.Entries[it.value()];
    }

    // The value and comment of the key in the first section of that name holding it.
    bool find(const QString& section, const QString& key, QString* value, QString* comment) const
    {
        const auto* set = slotsNamed(section.toLower());
        if (!set) return false;
        const QString lcKey = key.toLower();
        for (qsizetype slot : *set) {
            const PrefSection& s = Slots[slot];
            if (s.isPacked()) {
                const qsizetype at = packedLine(s, lcKey);
                if (at < 0) continue;
                if (value) *value = packedValue(s, at);
                if (comment) comment->clear();
                return true;
            }
            if (const PrefEntry* e = findIn(s, lcKey)) {
                if (value) *value = e->Value;
                if (comment) *comment = e->Comment;
                return true;
            }
        }
        return false;
    }

    void store(const QString& section, const QString& lcSection, const QString& key, const QString& value,
               const QString* comment)
    {
        storeIn(slotFor(section, lcSection), key, QString(value), comment);
    }

    void storeIn(qsizetype slot, const QString& key, QString&& value, const QString* comment)
    {
        PrefSection& s = Slots[slot];
        if (s.isPacked()) {
            if ((!comment || comment->isEmpty()) && putPacked(s, key, value)) {
                if (s.PackedEdits > PackedEditsMax) unpack(s);
                return;
            }
            unpack(s);
        }
        PrefEntry& e = s.Entries[entryFor(s, key, lowerKey(key))];
        e.Key = key;
        e.Value = std::move(value);
        if (comment) e.Comment = *comment;
    }

    void addData(const QString& section, const QString& lcSection, const QString& data,
                 const QString* comment)
    {
        addDataIn(slotFor(section, lcSection), QString(data), comment);
    }

    void addDataIn(qsizetype slot, QString&& data, const QString* comment)
    {
        PrefSection& s = Slots[slot];
        unpack(s);
        PrefEntry& e = s.Entries[appendEntry(s, QString(), QString())];
        e.Value = std::move(data);
        if (comment) e.Comment = *comment;
    }

    void clear()
    {
        Slots.clear();
        Names.clear();
        Free.clear();
        HasPrepared = false;
        DataSection = -1;
        DataNext = 0;
    }

    void buildHeader()
    {
        const qsizetype n = cp932::Encode(VersionText).size() + 4;
        const QString row(n, u';');
        HeaderText = row + kCrLf + QStringLiteral("; ") + VersionText + QStringLiteral(" ;") + kCrLf + row;
    }

    template <typename View> bool parse(View view, bool versionCheck)
    {
        qsizetype pos = 0;
        View line;

        if (versionCheck) {
            QString head;
            for (int i = 0; i < 3; ++i) {
                if (!nextLine(view, pos, line)) return false;
                if (i > 0) head += kCrLf;
                head += decodeText(line);
            }
            if (head != HeaderText) return false;
        }

        Loading = true;
        HasPrepared = false;
        QString pending;
        QString current;
        QString lcCurrent;
        // Until the next header every entry goes to one slot: found once, not per line.
        qsizetype slot = -1;
        // A section that grows while the file is read grows towards the lines still to come
        // rather than by doubling: a big section is then moved once or twice, not a dozen times.
        qsizetype linesLeft = lineCount(view);
        // Keys packed so far in each slot (see PrefSection::Packed).
        QHash<qsizetype, QSet<quint64>> packedKeys;
        while (nextLine(view, pos, line)) {
            --linesLeft;
            if (isBlank(line)) continue;
            const auto first = line[0];
            if (first == ';' || first == '#') {
                pending += kCrLf;
                pending += decodeText(line);
                continue;
            }
            if (first == '[') {
                const QString header = decodeText(line);
                const qsizetype close = header.indexOf(u']');
                if (close >= 0) {
                    current = header.mid(1, close - 1);
                    lcCurrent = current.toLower();
                }
                slot = -1;
                HasPrepared = true;
                PreparedComment = pending;
            } else {
                const qsizetype eq = line.indexOf('=');
                if (eq >= 0) {
                    if (slot < 0) slot = slotFor(current, lcCurrent);
                    if constexpr (std::is_same_v<View, QByteArrayView>) {
                        PrefSection& s = Slots[slot];
                        if (eq > 0 && pending.isEmpty() && s.Entries.empty()) {
                            // A big section gets room for the rest of the file, given back at the
                            // end: its lines are then not moved again and again while they are read.
                            if (s.PackedCount == PackFrom)
                                s.Packed.reserve(s.Packed.size() + view.size() - (line.data() - view.data()) +
                                                 2);
                            if (packRaw(s, line.first(eq), line.sliced(eq + 1), packedKeys[slot])) continue;
                        }
                        unpack(s);
                    }
                    std::vector<PrefEntry>& entries = Slots[slot].Entries;
                    if (entries.size() == entries.capacity()) {
                        const qsizetype size = qsizetype(entries.size());
                        entries.reserve(size_t(
                            size + std::clamp(linesLeft + 1, std::max<qsizetype>(16, size), size * 8 + 16)));
                        Slots[slot].KeyIndex.reserve(qsizetype(entries.capacity()));
                    }
                    if (eq == 0)
                        addDataIn(slot, decodeText(line.sliced(1)), &pending);
                    else
                        storeIn(slot, decodeText(line.first(eq)), decodeText(line.sliced(eq + 1)), &pending);
                }
            }
            pending.clear();
        }
        Loading = false;
        HasPrepared = false;
        PreparedComment.clear();
        for (auto it = packedKeys.cbegin(); it != packedKeys.cend(); ++it) {
            PrefSection& s = Slots[it.key()];
            if (s.PackedCount < PackFrom)
                unpack(s);
            else
                s.Packed.squeeze();
        }
        return true;
    }

    // The file's bytes, handed to put a piece at a time (whole lines, some 64 KB each), so that
    // a big store is never held twice while it is saved; put's false ends them.
    void serialize(bool versionCheck, const platform::PieceSink& put) const
    {
        constexpr qsizetype Piece = 64 * 1024;
        // Each piece is encoded straight into the file's bytes: pieces meet only at "[", "]",
        // "=" and line ends, where encoding them apart gives what encoding the whole would.
        QByteArray out;
        out.reserve(Piece * 2);
        const auto crlf = [&out] { out.append("\r\n", 2); };
        const auto flush = [&out, &put](qsizetype atLeast) {
            if (out.size() < atLeast) return true;
            const bool more = put(out);
            out.clear(); // keeps its room
            return more;
        };
        if (versionCheck) {
            cp932::Append(out, HeaderText);
            crlf();
        }
        for (const PrefSection& s : Slots) {
            if (s.Name.isEmpty()) continue;
            crlf();
            if (!s.Comment.isEmpty()) {
                cp932::Append(out, s.Comment);
                crlf();
            }
            out.append('[');
            appendField(out, s.Name);
            out.append(']');
            crlf();
            if (s.isPacked()) {
                // Handed on as they are, in pieces of whole lines.
                if (!flush(1)) return;
                const QByteArrayView packed(s.Packed);
                for (qsizetype at = 0; at < packed.size();) {
                    qsizetype end = std::min(packed.size(), at + Piece);
                    const qsizetype lf = packed.indexOf('\n', end - 1);
                    end = lf < 0 ? packed.size() : lf + 1;
                    if (!put(packed.sliced(at, end - at))) return;
                    at = end;
                }
                continue;
            }
            for (const PrefEntry& e : s.Entries) {
                if (e.Value.isEmpty()) continue;
                if (e.Key.isEmpty()) {
                    out.append('=');
                } else {
                    if (!e.Comment.isEmpty()) {
                        cp932::Append(out, e.Comment);
                        crlf();
                    }
                    appendField(out, e.Key);
                    out.append('=');
                }
                appendField(out, e.Value);
                crlf();
                if (!flush(Piece)) return;
            }
        }
        flush(1);
    }

    QByteArray serialize(bool versionCheck) const
    {
        QByteArray whole;
        serialize(versionCheck, [&whole](QByteArrayView piece) {
            whole.append(piece);
            return true;
        });
        return whole;
    }
};

ClassPref3::ClassPref3() : m_d(std::make_unique<Impl>())
{
    m_d->buildHeader();
}

ClassPref3::~ClassPref3() = default;

QString ClassPref3::HostPath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/')) return path;
    const QString own = platform::ProgramFileHost(path);
    return own.isEmpty() ? platform::ToHost(path) : own;
}

bool ClassPref3::Load(const QString& mFileName)
{
    if (!mFileName.isEmpty()) FileName = mFileName;
    if (LoadOnce && !FileName.isEmpty() && FileName == m_d->LoadedFrom) return m_d->LoadedResult;
    const qint32 autoSave = AutoSave;
    AutoSave = 0;
    m_d->clear();
    m_d->LoadProblem.clear();
    m_d->LoadedFrom = FileName;
    m_d->LoadedResult = false;

    bool ok = false;
    const QString host = HostPath(FileName);
    const QByteArray name = QFile::encodeName(host);
    struct stat st;
    if (host.isEmpty() || ::stat(name.constData(), &st) != 0) {
        if (!host.isEmpty() && errno != ENOENT && errno != ENOTDIR)
            m_d->LoadProblem = platform::ErrorText(errno);
    } else if (S_ISDIR(st.st_mode)) {
        m_d->LoadProblem = platform::ErrorText(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        // A pipe or a device named like the data file would block or never end.
        m_d->LoadProblem = QStringLiteral("not a regular file");
    } else {
        QFile file(host);
        if (!file.open(QIODevice::ReadOnly)) {
            m_d->LoadProblem = file.errorString();
        } else {
            const QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError) {
                m_d->LoadProblem = file.errorString();
            } else {
                ok = LoadFromBytes(bytes);
                if (ok && !m_d->hasEntries() && hasText(bytes)) {
                    ok = false;
                    m_d->LoadProblem = QStringLiteral("no section could be read");
                }
            }
        }
    }
    if (!ok) m_d->clear();
    m_d->LoadedResult = ok;
    AutoSave = autoSave;
    return ok;
}

QString ClassPref3::LoadProblem() const
{
    return m_d->LoadProblem;
}

bool ClassPref3::LoadFromBytes(const QByteArray& bytes)
{
    m_d->clear();
    const bool parsed = startsWithMark(bytes) ? m_d->parse(QStringView(decodeMarked(bytes)), VersionCheck)
                                              : m_d->parse(QByteArrayView(bytes), VersionCheck);
    if (!parsed) {
        m_d->clear();
        return false;
    }
    return true;
}

QByteArray ClassPref3::ToBytes() const
{
    return m_d->serialize(VersionCheck);
}

bool ClassPref3::Save()
{
    return SaveTmp(FileName);
}

bool ClassPref3::SaveTmp(const QString& TmpPath)
{
    m_d->SaveError.clear();
    m_d->SavePath.clear();
    if (TmpPath.isEmpty() || s_saveBlocked) return false;
    const QString host = HostPath(TmpPath);
    m_d->SavePath = host.isEmpty() ? TmpPath : host;
    if (host.isEmpty()) {
        m_d->SaveError = platform::ErrorText(ENOENT);
        return false;
    }
    const auto held = m_d->Held.constFind(host);
    if (held != m_d->Held.constEnd()) {
        m_d->SaveError = held.value();
        return held.value().isEmpty();
    }
    const bool versionCheck = VersionCheck;
    m_d->SaveError = platform::ReplaceFile(
        host, [this, versionCheck](const platform::PieceSink& put) { m_d->serialize(versionCheck, put); });
    return m_d->SaveError.isEmpty();
}

QString ClassPref3::SaveError() const
{
    return m_d->SaveError;
}

QString ClassPref3::SavePath() const
{
    return m_d->SavePath;
}

void ClassPref3::HoldFile(const QString& path, const QString& reason)
{
    m_d->Held.insert(HostPath(path), reason);
}

void ClassPref3::ReleaseFile(const QString& path)
{
    m_d->Held.remove(HostPath(path));
}

QVariant ClassPref3::GetSetting(const QString& Section, const QString& Key, const QVariant& DefValue,
                                QString* Comment) const
{
    return LoadSetting(Section, Key, DefValue, Comment);
}

QVariant ClassPref3::LoadSetting(const QString& Section, const QString& Key, const QVariant& DefValue,
                                 QString* Comment) const
{
    if (AutoSave != 0) const_cast<ClassPref3*>(this)->Load();
    QString value;
    if (!m_d->find(Section, Key, &value, Comment)) return DefValue;
    return QVariant(value);
}

QString ClassPref3::GetText(const QString& Section, const QString& Key, const QString& DefValue) const
{
    return LoadSetting(Section, Key, QVariant(DefValue)).toString();
}

void ClassPref3::SaveSetting(const QString& Section, const QString& Key, const QString& Value,
                             const QString* Comment)
{
    m_d->store(Section, Section.toLower(), Key, Value, Comment);
    if (AutoSave != 0) Save();
}

void ClassPref3::SaveSettings(const QString& Section, std::vector<std::pair<QString, QString>>&& KeyValues)
{
    if (KeyValues.empty()) return;
    if (AutoSave != 0) {
        for (const auto& [key, value] : KeyValues)
            SaveSetting(Section, key, value);
        return;
    }
    // Every store of one name goes to the slot the first one finds or makes.
    const qsizetype slot = m_d->slotFor(Section, Section.toLower());
    PrefSection& s = m_d->Slots[slot];
    s.Entries.reserve(s.Entries.size() + KeyValues.size());
    s.KeyIndex.reserve(s.KeyIndex.size() + qsizetype(KeyValues.size()));
    for (auto& [key, value] : KeyValues)
        m_d->storeIn(slot, key, std::move(value), nullptr);
    KeyValues.clear();
}

void ClassPref3::ReplaceSection(const QString& Section,
                                const std::function<bool(QString& Key, QString& Value)>& next)
{
    // A section rewritten is mostly as long as it was: its lines get that room at once.
    const qsizetype wasPacked = [&] {
        const qsizetype slot = m_d->firstSlot(Section.toLower());
        return slot < 0 ? 0 : m_d->Slots[slot].Packed.size();
    }();
    RemoveSetting(Section);
    QString key, value;
    if (AutoSave != 0) {
        while (next(key, value))
            SaveSetting(Section, key, value);
        return;
    }
    qsizetype slot = -1;
    bool packing = true;
    QSet<quint64> seen;
    while (next(key, value)) {
        if (slot < 0) {
            slot = m_d->slotFor(Section, Section.toLower());
            m_d->Slots[slot].Packed.reserve(wasPacked + wasPacked / 16);
        }
        PrefSection& s = m_d->Slots[slot];
        if (packing && m_d->packText(s, key, value, seen)) continue;
        if (packing) {
            packing = false;
            Impl::unpack(s);
        }
        m_d->storeIn(slot, key, QString(value), nullptr);
    }
    if (slot < 0) return;
    PrefSection& s = m_d->Slots[slot];
    if (s.PackedCount < PackFrom)
        Impl::unpack(s);
    else
        s.Packed.squeeze();
}

void ClassPref3::AddData(const QString& Section, const QString& Data, const QString* Comment)
{
    m_d->addData(Section, Section.toLower(), Data, Comment);
}

void ClassPref3::RemoveSetting(const QString& Section)
{
    const auto* set = m_d->slotsNamed(Section.toLower());
    if (!set) return;
    const std::vector<qsizetype> named(set->begin(), set->end());
    for (qsizetype slot : named) {
        m_d->unlinkName(slot);
        m_d->Slots[slot].clearEntries();
        m_d->linkName(slot, QString(), QString());
    }
}

void ClassPref3::RemoveSetting(const QString& Section, const QString& Key)
{
    const auto* set = m_d->slotsNamed(Section.toLower());
    if (!set) return;
    const QString lcKey = Key.toLower();
    for (qsizetype slot : *set) {
        PrefSection& s = m_d->Slots[slot];
        Impl::unpack(s);
        qsizetype i = -1;
        if (lcKey.isEmpty()) {
            if (!s.Keyless.empty()) i = *s.Keyless.begin();
        } else {
            auto it = s.KeyIndex.find(lcKey);
            if (it != s.KeyIndex.end()) {
                i = it.value();
                s.KeyIndex.erase(it);
                s.Keyless.insert(i);
            }
        }
        if (i >= 0) {
            s.Entries[i].Key.clear();
            s.Entries[i].Value.clear();
        }
    }
}

void ClassPref3::DeleteSetting(const QString& Section, const QString& Key)
{
    RemoveSetting(Section, Key);
}

void ClassPref3::RemoveSection(const QString& Section)
{
    RemoveSetting(Section);
}

void ClassPref3::RenameSection(const QString& OldSection, const QString& NewSection)
{
    const auto* set = m_d->slotsNamed(OldSection.toLower());
    if (!set) return;
    const std::vector<qsizetype> named(set->begin(), set->end());
    const QString lcNew = NewSection.toLower();
    for (qsizetype slot : named) {
        m_d->unlinkName(slot);
        m_d->linkName(slot, NewSection, lcNew);
    }
}

void ClassPref3::ClearData()
{
    m_d->clear();
    m_d->LoadedFrom.clear();
}

bool ClassPref3::SearchSetting(const QString& Section, const QString& Key) const
{
    return m_d->find(Section, Key, nullptr, nullptr);
}

qsizetype ClassPref3::SectionSize(const QString& Section) const
{
    const qsizetype slot = m_d->firstSlot(Section.toLower());
    if (slot < 0) return 0;
    const PrefSection& s = m_d->Slots[slot];
    return s.isPacked() ? s.PackedCount : qsizetype(s.Entries.size());
}

qsizetype ClassPref3::PackedBytes() const
{
    qsizetype bytes = 0;
    for (const PrefSection& s : m_d->Slots)
        bytes += s.Packed.size();
    return bytes;
}

bool ClassPref3::SearchSection(const QString& Section) const
{
    return m_d->firstSlot(Section.toLower()) >= 0;
}

int ClassPref3::GetSectionKeys(const QString& Section, QStringList& Keys) const
{
    const auto* set = m_d->slotsNamed(Section.toLower());
    if (!set) return 0;
    QStringList found;
    for (qsizetype slot : *set)
        m_d->forEachKey(m_d->Slots[slot], [&found](const QString& key) { found.append(key); });
    if (found.isEmpty()) return 0;
    Keys = found;
    return int(found.size());
}

QString ClassPref3::Keys(const QString& Section, int Index) const
{
    const qsizetype slot = m_d->firstSlot(Section.toLower());
    if (slot < 0 || Index < 0) return QString();
    const PrefSection& s = m_d->Slots[slot];
    if (s.isPacked()) {
        QString key;
        int i = 0;
        forEachPacked(s.Packed, [&](QByteArrayView k, QByteArrayView, qsizetype) {
            if (i++ < Index) return true;
            key = QString::fromLatin1(k);
            return false;
        });
        return key;
    }
    const auto& entries = s.Entries;
    return size_t(Index) < entries.size() ? entries[Index].Key : QString();
}

QStringList ClassPref3::Keys(const QString& Section) const
{
    QStringList keys;
    const qsizetype slot = m_d->firstSlot(Section.toLower());
    if (slot < 0) return keys;
    m_d->forEachKey(m_d->Slots[slot], [&keys](const QString& key) { keys.append(key); });
    return keys;
}

void ClassPref3::ForEachSetting(
    const QString& Section, const std::function<void(const QString& Key, const QString& Value)>& visit) const
{
    if (AutoSave != 0) const_cast<ClassPref3*>(this)->Load();
    const qsizetype slot = m_d->firstSlot(Section.toLower());
    if (slot < 0) return;
    // Keys are unique within a section, so the first section holding one is this one.
    const PrefSection& s = m_d->Slots[slot];
    if (s.isPacked()) {
        // Decoded one at a time into the same room.
        QString key, value;
        forEachPacked(s.Packed, [&](QByteArrayView k, QByteArrayView v, qsizetype) {
            key.resize(k.size());
            for (qsizetype i = 0; i < k.size(); ++i)
                key[i] = QChar(uchar(k[i]));
            cp932::DecodeTo(value, v);
            visit(key, value);
            return true;
        });
        return;
    }
    for (const PrefEntry& e : s.Entries)
        if (!e.Key.isEmpty()) visit(e.Key, e.Value);
}

QString ClassPref3::Sections(int Index) const
{
    return GetSection(Index);
}

QStringList ClassPref3::Sections() const
{
    QStringList names;
    names.reserve(qsizetype(m_d->Slots.size()));
    for (const PrefSection& s : m_d->Slots)
        names.append(s.Name);
    return names;
}

QString ClassPref3::GetSection(int Index) const
{
    if (Index < 0 || size_t(Index) >= m_d->Slots.size()) return QString();
    return m_d->Slots[Index].Name;
}

int ClassPref3::Count() const
{
    return int(m_d->Slots.size());
}

int ClassPref3::SectionsCount() const
{
    return Count();
}

QString ClassPref3::GetData(const QString* Section, QString* Comment)
{
    if (Section) {
        const qsizetype slot = m_d->firstSlot(Section->toLower());
        if (slot < 0) return QString();
        m_d->DataSection = slot;
        m_d->DataNext = 0;
    }
    const qsizetype slot = m_d->DataSection;
    if (slot < 0 || size_t(slot) >= m_d->Slots.size()) return QString();
    Impl::unpack(m_d->Slots[slot]);
    const auto& entries = m_d->Slots[slot].Entries;
    if (m_d->DataNext < 0 || size_t(m_d->DataNext) >= entries.size()) return QString();
    const PrefEntry& e = entries[m_d->DataNext++];
    if (Comment) *Comment = e.Comment;
    return e.Value;
}

QString ClassPref3::VersionString() const
{
    return m_d->VersionText;
}

void ClassPref3::SetVersionString(const QString& Text)
{
    m_d->VersionText = Text;
    m_d->buildHeader();
}

QString ClassPref3::Header() const
{
    return m_d->HeaderText;
}

void ClassPref3::SetSaveBlocked(bool blocked)
{
    s_saveBlocked = blocked;
}

bool ClassPref3::SaveBlocked()
{
    return s_saveBlocked;
}
