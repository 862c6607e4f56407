// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/classpref3.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include <QFile>
#include <QHash>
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

// Shared by every store in the process: while set, SaveTmp fails before it looks at any file.
bool s_saveBlocked = false;

struct PrefEntry
{
    // Comment holds the ';' or '#' lines read above the entry, each led by CR LF.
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
    // Indexes of entries with an empty key, which are data entries and removed keys. entryFor and
    // findIn take the lowest one.
    std::set<qsizetype> Keyless;
    // Set when the section's entries are kept by another object: Entries is then empty.
    SectionKeeper* Kept = nullptr;

    // The section's keeper is emptied too and then detached, so the slot holds plain entries
    // again.
    void clearEntries()
    {
        Entries.clear();
        KeyIndex.clear();
        Keyless.clear();
        if (Kept) Kept->Clear();
        Kept = nullptr;
    }
};

// Only spaces count as blank; a line of tabs is parsed like any other line.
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
    // Counting both kinds covers CR LF, lone CR and lone LF files. Ten CR LF lines give 10 of
    // each; a mixed file is overcounted, which only makes parse reserve more.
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
    // A CR directly followed by LF is one break. LF then CR is two, and the empty line between
    // them is skipped by parse as blank.
    if (end < size && data[end] == '\r' && pos < size && data[pos] == '\n') ++pos;
    return true;
}

QString decodeText(QStringView text)
{
    return text.toString();
}

void decodeInto(QString& out, QStringView text)
{
    out = text.toString();
}

void decodeInto(QString& out, QByteArrayView bytes)
{
    cp932::DecodeTo(out, bytes);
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
    // Keys with no upper-case ASCII and nothing above 0x7F are returned as they are: "path" comes
    // back unchanged, while "Path" goes through toLower.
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
    // The UTF-16 little-endian, UTF-16 big-endian and UTF-8 byte-order marks. Bytes without one
    // are read as code page 932.
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xEF\xBB\xBF");
}

// The file as text when a byte-order mark says it is UTF-16 or UTF-8.
QString decodeMarked(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // FF FE means little-endian and FE FF big-endian. The two mark bytes are dropped before
        // decoding.
        QStringDecoder utf16(bytes.startsWith("\xFF") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                             QStringConverter::Flag::Stateless);
        return utf16.decode(QByteArrayView(bytes).sliced(2));
    }
    // Only a UTF-8 mark gets this far, because LoadFromBytes calls this only after startsWithMark;
    // its three bytes are dropped.
    return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
}

bool hasText(const QByteArray& bytes)
{
    // Load uses this to tell an empty or whitespace-only file, which loads as an empty store, from
    // one whose text gave no section.
    for (char c : bytes)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') return true;
    return false;
}

} // namespace

struct ClassPref3::Impl
{
    // Sections in file order. A removed section keeps its slot with an empty name, so the indexes
    // held in Names, Free and DataSection stay valid.
    std::vector<PrefSection> Slots;
    // Lower-cased name to the slots that hold it, in slot order. Free slots are kept apart.
    QHash<QString, std::set<qsizetype>> Names;
    // Slots with an empty name, reused lowest first by slotFor.
    std::set<qsizetype> Free;

    QString VersionText = QStringLiteral("データファイル 5.00");
    QString HeaderText;

    // The header line just read by Load: its slot comes to life only with the first new entry.
    bool Loading = false;
    bool HasPrepared = false;
    // The comment lines gathered above the header just read. takePrepared hands them to one slot
    // only.
    QString PreparedComment;

    // GetData's cursor: the slot being read and the index of its next entry.
    qsizetype DataSection = -1;
    qsizetype DataNext = 0;

    QString LoadProblem;
    QString LoadedFrom; // the file the store was read from, for LoadOnce
    // What Load returned for LoadedFrom; given again when LoadOnce asks for the same file.
    bool LoadedResult = false;
    QString SaveError;
    QString SavePath;
    QHash<QString, QString> Held; // host path to the reason a save fails, "" for a quiet hold

    QHash<QString, std::shared_ptr<SectionKeeper>> Keepers; // by lower-cased section name

    bool hasEntries() const
    {
        // A kept section counts as having entries even when its keeper holds none.
        for (const PrefSection& s : Slots)
            if (!s.Name.isEmpty() && (!s.Entries.empty() || s.Kept)) return true;
        return false;
    }

    template <typename Visit> static void forEachKey(const PrefSection& s, Visit visit)
    {
        // Both paths skip keyless data entries.
        if (s.Kept) {
            s.Kept->ForEach([&visit](const QString& key, const QString&, const QString&) {
                if (!key.isEmpty()) visit(key);
                return true;
            });
            return;
        }
        for (const PrefEntry& e : s.Entries)
            if (!e.Key.isEmpty()) visit(e.Key);
    }

    // A section named for a keeper hands it what it held as texts, and holds nothing itself.
    void adopt(qsizetype slot, const QString& lcName)
    {
        PrefSection& s = Slots[slot];
        const auto it = Keepers.constFind(lcName);
        if (it == Keepers.constEnd() || s.Kept) return;
        SectionKeeper* keeper = it.value().get();
        // The entries are moved out before clearEntries, which would drop them. The keeper is then
        // cleared so that it ends with exactly this section's entries and comments.
        std::vector<PrefEntry> entries = std::move(s.Entries);
        s.clearEntries();
        s.Kept = keeper;
        keeper->Clear();
        for (const PrefEntry& e : entries)
            keeper->Put(e.Key, e.Value, &e.Comment);
    }

    const std::set<qsizetype>* slotsNamed(const QString& lcName) const
    {
        // An empty name looks among the free slots, which is where section "" (the lines before
        // the first header) lives.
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
        // The slot is found by its stored name lowered, so this must run before the name changes.
        // Otherwise Names keeps the slot under the old name.
        auto it = Names.find(s.Name.toLower());
        if (it != Names.end()) {
            it->erase(slot);
            // An empty set is removed so that slotsNamed returns nullptr and the section no longer
            // exists.
            if (it->empty()) Names.erase(it);
        }
    }

    void linkName(qsizetype slot, const QString& name, const QString& lcName)
    {
        Slots[slot].Name = name;
        if (lcName.isEmpty()) {
            Free.insert(slot);
        } else {
            Names[lcName].insert(slot);
            // A name with a registered keeper hands its entries over as soon as it is linked,
            // whether by Load, a store or a rename.
            adopt(slot, lcName);
        }
    }

    QString takePrepared()
    {
        QString comment;
        // A comment is given only during Load and only once per header. A second slot made without
        // a new header gets none.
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
            // A store can change the stored spelling. Saving to "DRIVES" in a section named
            // "Drives" renames it "DRIVES", while its key in Names stays the same.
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
        // No named or free slot is left, so the section is appended after all others.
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
        // An empty key goes to the lowest keyless entry if there is one, and is appended only when
        // none exists.
        if (lcKey.isEmpty()) return s.Keyless.empty() ? appendEntry(s, key, lcKey) : *s.Keyless.begin();
        // One probe of the index whether the key is there or not.
        const qsizetype known = s.KeyIndex.size();
        // operator[] inserts a zero for an unknown key. A grown size shows the key was new, and
        // index is then filled in below.
        qsizetype& index = s.KeyIndex[lcKey];
        if (s.KeyIndex.size() == known) return index;
        if (s.Keyless.empty()) {
            index = qsizetype(s.Entries.size());
            s.Entries.push_back(PrefEntry{key, QString(), QString()});
        } else {
            // The lowest keyless entry becomes this key's entry and leaves Keyless. storeIn then
            // overwrites its key and value.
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
        // Slots are walked in order, so of two sections with one name the earlier one wins. A kept
        // slot is asked with the key as given, not lowered.
        const auto* set = slotsNamed(section.toLower());
        if (!set) return false;
        const QString lcKey = key.toLower();
        for (qsizetype slot : *set) {
            const PrefSection& s = Slots[slot];
            if (s.Kept) {
                if (s.Kept->Get(key, value, comment)) return true;
                continue;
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
        if (s.Kept) {
            s.Kept->Put(key, value, comment);
            return;
        }
        // The key keeps its latest spelling. The comment changes only when one is passed, so a
        // store with a null comment keeps the old one.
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
        if (s.Kept) {
            s.Kept->Put(QString(), data, comment);
            return;
        }
        // Data is always appended; it never reuses a keyless entry.
        PrefEntry& e = s.Entries[appendEntry(s, QString(), QString())];
        e.Value = std::move(data);
        if (comment) e.Comment = *comment;
    }

    void clear()
    {
        // Keepers stay registered but are emptied. The slots they belonged to are gone, so adopt
        // ties them again on the next link.
        for (const auto& keeper : std::as_const(Keepers))
            keeper->Clear();
        Slots.clear();
        Names.clear();
        Free.clear();
        HasPrepared = false;
        DataSection = -1;
        DataNext = 0;
    }

    void buildHeader()
    {
        // The rows of ';' match the middle line's length in code page 932 bytes: "; " plus the
        // text plus " ;". A version text of 10 bytes gives rows of 14.
        const qsizetype n = cp932::Encode(VersionText).size() + 4;
        const QString row(n, u';');
        // Three lines joined by CR LF, with no break after the last.
        HeaderText = row + kCrLf + QStringLiteral("; ") + VersionText + QStringLiteral(" ;") + kCrLf + row;
    }

    template <typename View> bool parse(View view, bool versionCheck)
    {
        qsizetype pos = 0;
        View line;

        // The first three lines must equal HeaderText exactly, rejoined with CR LF whatever breaks
        // the file used. Any other header, or a file of fewer than three lines, fails the parse.
        if (versionCheck) {
            QString head;
            for (int i = 0; i < 3; ++i) {
                if (!nextLine(view, pos, line)) return false;
                if (i > 0) head += kCrLf;
                head += decodeText(line);
            }
            if (head != HeaderText) return false;
        }

        // With Loading set, slotFor gives the pending header comment to the slot it creates.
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
        // A kept section's keys and values are decoded into the same room line after line.
        QString keyText, valueText;
        bool reserved = false;
        while (nextLine(view, pos, line)) {
            --linesLeft;
            if (isBlank(line)) continue;
            const auto first = line[0];
            // Comment lines gather in pending, each led by CR LF, until an entry or a header takes
            // them.
            if (first == ';' || first == '#') {
                pending += kCrLf;
                pending += decodeText(line);
                continue;
            }
            if (first == '[') {
                const QString header = decodeText(line);
                const qsizetype close = header.indexOf(u']');
                // A '[' line without ']' keeps the current section. It still ends the slot and
                // makes the pending lines the next slot's comment.
                if (close >= 0) {
                    // The name is the text between '[' and the first ']', and anything after it is
                    // ignored: "[Drives] x" names "Drives".
                    current = header.mid(1, close - 1);
                    lcCurrent = current.toLower();
                }
                // The slot is looked up again only at the next entry. A header with no entries
                // therefore makes no slot, and its comment is replaced at the next header.
                slot = -1;
                HasPrepared = true;
                PreparedComment = pending;
            } else {
                const qsizetype eq = line.indexOf('=');
                // A line with no '=' is dropped, and so are the comment lines above it, because
                // pending is cleared below.
                if (eq >= 0) {
                    if (slot < 0) slot = slotFor(current, lcCurrent);
                    if (SectionKeeper* keeper = Slots[slot].Kept) {
                        // The keeper is asked to reserve once per Load, for all the lines still to
                        // come.
                        if (!reserved) keeper->Reserve(linesLeft + 1);
                        reserved = true;
                        decodeInto(keyText, line.first(eq));
                        decodeInto(valueText, line.sliced(eq + 1));
                        keeper->Put(keyText, valueText, &pending);
                        pending.clear();
                        continue;
                    }
                    std::vector<PrefEntry>& entries = Slots[slot].Entries;
                    // The section grows only when it is full: by at least 16 or its size, and by
                    // at most 8 times its size plus 16, aiming at the lines left. Empty with 1000
                    // left it grows by 16; at 100 entries with 1000 left it grows by 816.
                    if (entries.size() == entries.capacity()) {
                        const qsizetype size = qsizetype(entries.size());
                        entries.reserve(size_t(
                            size + std::clamp(linesLeft + 1, std::max<qsizetype>(16, size), size * 8 + 16)));
                        Slots[slot].KeyIndex.reserve(qsizetype(entries.capacity()));
                    }
                    // A leading '=' marks a data entry: "=abc" adds abc with no key.
                    if (eq == 0)
                        addDataIn(slot, decodeText(line.sliced(1)), &pending);
                    else
                        storeIn(slot, decodeText(line.first(eq)), decodeText(line.sliced(eq + 1)), &pending);
                }
            }
            pending.clear();
        }
        // Loading is reset so that later stores do not take header comments.
        Loading = false;
        HasPrepared = false;
        PreparedComment.clear();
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
        // The buffer is given room for two pieces, since a piece is flushed only after it has
        // passed 64 KB.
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
            // Slots with an empty name are not written. These are removed sections and the lines
            // before the first header.
            if (s.Name.isEmpty()) continue;
            // Each section starts after an empty line.
            crlf();
            if (!s.Comment.isEmpty()) {
                cp932::Append(out, s.Comment);
                crlf();
            }
            out.append('[');
            appendField(out, s.Name);
            out.append(']');
            crlf();
            const auto entry = [&](const QString& key, const QString& value, const QString& comment) {
                // Entries with an empty value are left out of the file, and removed keys are among
                // them.
                if (value.isEmpty()) return true;
                // A data entry is written as '=' and its value, without its comment.
                if (key.isEmpty()) {
                    out.append('=');
                } else {
                    if (!comment.isEmpty()) {
                        cp932::Append(out, comment);
                        crlf();
                    }
                    appendField(out, key);
                    out.append('=');
                }
                appendField(out, value);
                crlf();
                // A piece goes to put once the buffer reaches 64 KB. put's false stops the whole
                // walk.
                return flush(Piece);
            };
            bool more = true;
            if (s.Kept) {
                s.Kept->ForEach([&](const QString& key, const QString& value, const QString& comment) {
                    more = entry(key, value, comment);
                    return more;
                });
            } else {
                for (const PrefEntry& e : s.Entries)
                    if (!(more = entry(e.Key, e.Value, e.Comment))) break;
            }
            // A refused piece ends the writing, and the final flush is skipped as well.
            if (!more) return;
        }
        // Whatever is left, if anything, goes out as the last piece.
        flush(1);
    }

    QByteArray serialize(bool versionCheck) const
    {
        QByteArray whole;
        // All pieces are collected into one array for ToBytes.
        serialize(versionCheck, [&whole](QByteArrayView piece) {
            whole.append(piece);
            return true;
        });
        return whole;
    }
};

ClassPref3::ClassPref3() : m_d(std::make_unique<Impl>())
{
    // The header is built here so that Load and Save compare against the current VersionText from
    // the start.
    m_d->buildHeader();
}

ClassPref3::~ClassPref3() = default;

QString ClassPref3::HostPath(const QString& path)
{
    // An empty or absolute host path is used as it is. Otherwise ProgramFileHost's answer is used,
    // and ToHost when that answer is empty.
    if (path.isEmpty() || path.startsWith(u'/')) return path;
    const QString own = platform::ProgramFileHost(path);
    return own.isEmpty() ? platform::ToHost(path) : own;
}

bool ClassPref3::Load(const QString& mFileName)
{
    if (!mFileName.isEmpty()) FileName = mFileName;
    // The cached result is given back only for the same file name. ClearData forgets LoadedFrom,
    // so the next Load reads the file again.
    if (LoadOnce && !FileName.isEmpty() && FileName == m_d->LoadedFrom) return m_d->LoadedResult;
    const qint32 autoSave = AutoSave;
    // AutoSave is off while loading, so that nothing done during the load saves or reloads. It is
    // restored before returning.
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
        // A missing file, or a missing folder on its path, fails quietly with no LoadProblem.
        // Other stat errors are named.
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
                // A file with text but no section holding entries fails with a problem, for
                // example a file of only comments. An empty or whitespace-only file loads as an
                // empty store.
                if (ok && !m_d->hasEntries() && hasText(bytes)) {
                    ok = false;
                    m_d->LoadProblem = QStringLiteral("no section could be read");
                }
            }
        }
    }
    // Any failure leaves the store empty, never half read.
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
    // A marked file is decoded whole and parsed as text. Otherwise the bytes are parsed directly,
    // each piece decoded from code page 932 where it is kept.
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
    // A blocked save or an empty name fails with SaveError and SavePath both empty.
    if (TmpPath.isEmpty() || s_saveBlocked) return false;
    const QString host = HostPath(TmpPath);
    // SavePath is reported even when the save fails.
    m_d->SavePath = host.isEmpty() ? TmpPath : host;
    if (host.isEmpty()) {
        m_d->SaveError = platform::ErrorText(ENOENT);
        return false;
    }
    const auto held = m_d->Held.constFind(host);
    // A held path is never written. A non-empty reason fails and becomes SaveError; an empty
    // reason reports success.
    if (held != m_d->Held.constEnd()) {
        m_d->SaveError = held.value();
        return held.value().isEmpty();
    }
    const bool versionCheck = VersionCheck;
    // ReplaceFile's text is the error, empty on success. The writer streams pieces straight from
    // the store.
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
    // With AutoSave on, every read loads the file first; LoadOnce can cut that short. const_cast
    // is needed because a read may replace the store.
    if (AutoSave != 0) const_cast<ClassPref3*>(this)->Load();
    QString value;
    // A found value comes back as a string QVariant, while DefValue keeps its own type.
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
    // With AutoSave on, each single store writes the whole file.
    if (AutoSave != 0) Save();
}

void ClassPref3::SaveSettings(const QString& Section, std::vector<std::pair<QString, QString>>&& KeyValues)
{
    if (KeyValues.empty()) return;
    // With AutoSave on, each pair goes through SaveSetting, so the file is saved once per pair.
    if (AutoSave != 0) {
        for (const auto& [key, value] : KeyValues)
            SaveSetting(Section, key, value);
        return;
    }
    // Every store of one name goes to the slot the first one finds or makes.
    const qsizetype slot = m_d->slotFor(Section, Section.toLower());
    PrefSection& s = m_d->Slots[slot];
    // Room is reserved up front. When the slot is kept these vectors stay empty, since storeIn
    // hands each pair to the keeper.
    s.Entries.reserve(s.Entries.size() + KeyValues.size());
    s.KeyIndex.reserve(s.KeyIndex.size() + qsizetype(KeyValues.size()));
    for (auto& [key, value] : KeyValues)
        m_d->storeIn(slot, key, std::move(value), nullptr);
    // The pairs were moved from, and the caller's vector is left empty.
    KeyValues.clear();
}

void ClassPref3::KeepSection(const QString& Section, std::shared_ptr<SectionKeeper> keeper)
{
    const QString lcName = Section.toLower();
    m_d->Keepers.insert(lcName, std::move(keeper));
    const qsizetype slot = m_d->firstSlot(lcName);
    // A section that already exists is handed over at once. One made later is adopted when its
    // name is linked.
    if (slot >= 0) m_d->adopt(slot, lcName);
}

SectionKeeper* ClassPref3::Keeper(const QString& Section) const
{
    const auto it = m_d->Keepers.constFind(Section.toLower());
    return it == m_d->Keepers.constEnd() ? nullptr : it.value().get();
}

void ClassPref3::PlaceKeptSection(const QString& Section)
{
    // Every section of that name is removed, which empties the keeper. A fresh slot is then made,
    // the lowest free one, and adopt ties the empty keeper to it.
    RemoveSetting(Section);
    m_d->slotFor(Section, Section.toLower());
}

void ClassPref3::AddData(const QString& Section, const QString& Data, const QString* Comment)
{
    m_d->addData(Section, Section.toLower(), Data, Comment);
}

void ClassPref3::RemoveSetting(const QString& Section)
{
    const auto* set = m_d->slotsNamed(Section.toLower());
    if (!set) return;
    // The slots are copied first, because unlinkName changes the set being walked.
    const std::vector<qsizetype> named(set->begin(), set->end());
    for (qsizetype slot : named) {
        m_d->unlinkName(slot);
        m_d->Slots[slot].clearEntries();
        // Each slot stays in Slots as a free slot, so the slots after it keep their indexes.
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
        if (s.Kept) {
            s.Kept->Remove(Key);
            continue;
        }
        qsizetype i = -1;
        // An empty key blanks the lowest keyless entry but leaves it in Keyless.
        if (lcKey.isEmpty()) {
            if (!s.Keyless.empty()) i = *s.Keyless.begin();
        } else {
            auto it = s.KeyIndex.find(lcKey);
            if (it != s.KeyIndex.end()) {
                i = it.value();
                s.KeyIndex.erase(it);
                // The entry is not erased: it turns keyless and empty, serialize skips it, and the
                // next new key of this section may take its place.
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
        // Entries move with their slot. A new name with a keeper hands them to it, and "" turns
        // the slots into free ones.
        m_d->linkName(slot, NewSection, lcNew);
    }
}

void ClassPref3::ClearData()
{
    m_d->clear();
    // LoadedFrom is forgotten so that a LoadOnce Load of the same file reads it again.
    m_d->LoadedFrom.clear();
}

bool ClassPref3::SearchSetting(const QString& Section, const QString& Key) const
{
    return m_d->find(Section, Key, nullptr, nullptr);
}

bool ClassPref3::SearchSection(const QString& Section) const
{
    // A section made without entries still counts; a removed one does not.
    return m_d->firstSlot(Section.toLower()) >= 0;
}

int ClassPref3::GetSectionKeys(const QString& Section, QStringList& Keys) const
{
    const auto* set = m_d->slotsNamed(Section.toLower());
    if (!set) return 0;
    QStringList found;
    // Keys come from every section of that name, in slot order and then entry order. Keys is left
    // untouched when none is found.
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
    if (s.Kept) {
        QString found;
        int i = 0;
        s.Kept->ForEach([&](const QString& key, const QString&, const QString&) {
            if (i++ < Index) return true;
            found = key;
            return false;
        });
        return found;
    }
    const auto& entries = s.Entries;
    // Index counts every entry, keyless ones included, and only the first section of the name is
    // read.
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
    // As in LoadSetting, AutoSave reloads before the walk.
    if (AutoSave != 0) const_cast<ClassPref3*>(this)->Load();
    const qsizetype slot = m_d->firstSlot(Section.toLower());
    if (slot < 0) return;
    // Keys are unique within a section, so the first section holding one is this one.
    const PrefSection& s = m_d->Slots[slot];
    if (s.Kept) {
        s.Kept->ForEach([&visit](const QString& key, const QString& value, const QString&) {
            if (!key.isEmpty()) visit(key, value);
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
    // Free slots are listed as empty names, so the list is as long as Count().
    for (const PrefSection& s : m_d->Slots)
        names.append(s.Name);
    return names;
}

QString ClassPref3::GetSection(int Index) const
{
    // Index is a slot number, and a free slot gives "".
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
    // Passing a section restarts reading at its first entry; a null Section continues from the
    // cursor. Each call gives the next value, keyed or not, and "" past the end. A "" answer can
    // also be an empty value.
    if (Section) {
        const qsizetype slot = m_d->firstSlot(Section->toLower());
        if (slot < 0) return QString();
        m_d->DataSection = slot;
        m_d->DataNext = 0;
    }
    const qsizetype slot = m_d->DataSection;
    if (slot < 0 || size_t(slot) >= m_d->Slots.size()) return QString();
    if (const SectionKeeper* keeper = m_d->Slots[slot].Kept) {
        QString value;
        qsizetype i = 0;
        keeper->ForEach([&](const QString&, const QString& v, const QString& comment) {
            // A kept section is walked from its start on each call, skipping the entries already
            // read.
            if (i++ < m_d->DataNext) return true;
            value = v;
            if (Comment) *Comment = comment;
            ++m_d->DataNext;
            return false;
        });
        return value;
    }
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
    // The header is rebuilt so that later loads check, and saves write, the new version.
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
