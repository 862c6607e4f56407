#include "foundation/classpref3.h"

#include <set>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "platform/paths.h"

namespace {

constexpr const char* kCodec = "windows-31j";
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

    void clearEntries()
    {
        Entries.clear();
        KeyIndex.clear();
        Keyless.clear();
    }
};

bool isBlank(QStringView line)
{
    for (QChar c : line)
        if (c != u' ') return false;
    return true;
}

// Splits at CR LF or a lone CR; a lone LF belongs to the line. Returns false at the end.
bool nextLine(QStringView text, qsizetype& pos, QStringView& line)
{
    if (pos >= text.size()) return false;
    qsizetype end = text.indexOf(u'\r', pos);
    if (end < 0) {
        line = text.mid(pos);
        pos = text.size();
        return true;
    }
    line = text.mid(pos, end - pos);
    pos = end + 1;
    if (pos < text.size() && text[pos] == u'\n') ++pos;
    return true;
}

QString decodeCp932(const QByteArray& bytes)
{
    QStringDecoder whole(kCodec, QStringConverter::Flag::Stateless);
    QString text = whole.decode(bytes);
    // Line ends are found in the decoded text; that is only sound while every CR byte came
    // through as a CR of its own. Should an invalid sequence ever swallow one, decode line by line.
    if (text.count(u'\r') == bytes.count('\r')) return text;
    text.clear();
    qsizetype pos = 0;
    while (pos <= bytes.size()) {
        qsizetype end = bytes.indexOf('\r', pos);
        if (end < 0) end = bytes.size();
        QStringDecoder line(kCodec, QStringConverter::Flag::Stateless);
        text += line.decode(QByteArrayView(bytes).sliced(pos, end - pos));
        if (end < bytes.size()) text += u'\r';
        pos = end + 1;
    }
    return text;
}

// Characters that code page 932 cannot hold are written as "?", as the system's own
// conversion does, rather than as the converter's private substitute bytes.
QByteArray encodeCp932(const QString& text)
{
    QStringEncoder whole(kCodec, QStringConverter::Flag::Stateless);
    QByteArray bytes = whole.encode(text);
    if (!whole.hasError()) return bytes;

    bytes.clear();
    bytes.reserve(text.size() * 2);
    const QStringView view(text);
    qsizetype pos = 0;
    while (pos < view.size()) {
        qsizetype end = view.indexOf(u'\n', pos);
        end = end < 0 ? view.size() : end + 1;
        const QStringView line = view.mid(pos, end - pos);
        QStringEncoder lineEnc(kCodec, QStringConverter::Flag::Stateless);
        QByteArray encoded = lineEnc.encode(line);
        if (!lineEnc.hasError()) {
            bytes += encoded;
        } else {
            qsizetype i = 0;
            while (i < line.size()) {
                const qsizetype n =
                    (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) ? 2
                                                                                                       : 1;
                QStringEncoder charEnc(kCodec, QStringConverter::Flag::Stateless);
                QByteArray one = charEnc.encode(line.mid(i, n));
                bytes += charEnc.hasError() ? QByteArray("?") : one;
                i += n;
            }
        }
        pos = end;
    }
    return bytes;
}

// A CR inside a name, key or value would start a new line in the file and let stored text
// pose as headers or keys when read back. No text read from a file holds one.
void appendField(QString& out, const QString& field)
{
    if (field.contains(u'\r')) {
        QString safe = field;
        safe.replace(u'\r', u'?');
        out += safe;
    } else {
        out += field;
    }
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
        auto it = s.KeyIndex.constFind(lcKey);
        if (it != s.KeyIndex.constEnd()) return it.value();
        if (s.Keyless.empty()) return appendEntry(s, key, lcKey);
        const qsizetype i = *s.Keyless.begin();
        s.Keyless.erase(s.Keyless.begin());
        s.KeyIndex.insert(lcKey, i);
        return i;
    }

    static const PrefEntry* findIn(const PrefSection& s, const QString& lcKey)
    {
        if (lcKey.isEmpty()) return s.Keyless.empty() ? nullptr : &s.Entries[*s.Keyless.begin()];
        auto it = s.KeyIndex.constFind(lcKey);
        return it == s.KeyIndex.constEnd() ? nullptr : &s.Entries[it.value()];
    }

    const PrefEntry* find(const QString& section, const QString& key) const
    {
        const auto* set = slotsNamed(section.toLower());
        if (!set) return nullptr;
        const QString lcKey = key.toLower();
        for (qsizetype slot : *set)
            if (const PrefEntry* e = findIn(Slots[slot], lcKey)) return e;
        return nullptr;
    }

    void store(const QString& section, const QString& lcSection, const QString& key, const QString& value,
               const QString* comment)
    {
        PrefSection& s = Slots[slotFor(section, lcSection)];
        PrefEntry& e = s.Entries[entryFor(s, key, key.toLower())];
        e.Key = key;
        e.Value = value;
        if (comment) e.Comment = *comment;
    }

    void addData(const QString& section, const QString& lcSection, const QString& data,
                 const QString* comment)
    {
        PrefSection& s = Slots[slotFor(section, lcSection)];
        PrefEntry& e = s.Entries[appendEntry(s, QString(), QString())];
        e.Value = data;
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
        QStringEncoder enc(kCodec, QStringConverter::Flag::Stateless);
        const QByteArray bytes = enc.encode(VersionText);
        const qsizetype n = bytes.size() + 4;
        const QString row(n, u';');
        HeaderText = row + kCrLf + QStringLiteral("; ") + VersionText + QStringLiteral(" ;") + kCrLf + row;
    }

    bool parse(const QString& text, bool versionCheck)
    {
        const QStringView view(text);
        qsizetype pos = 0;
        QStringView line;

        if (versionCheck) {
            QString head;
            for (int i = 0; i < 3; ++i) {
                if (!nextLine(view, pos, line)) return false;
                if (i > 0) head += kCrLf;
                head += line;
            }
            if (head != HeaderText) return false;
        }

        Loading = true;
        HasPrepared = false;
        QString pending;
        QString current;
        QString lcCurrent;
        while (nextLine(view, pos, line)) {
            if (isBlank(line)) continue;
            const QChar first = line[0];
            if (first == u';' || first == u'#') {
                pending += kCrLf;
                pending += line;
                continue;
            }
            if (first == u'[') {
                const qsizetype close = line.indexOf(u']');
                if (close >= 0) {
                    current = line.mid(1, close - 1).toString();
                    lcCurrent = current.toLower();
                }
                HasPrepared = true;
                PreparedComment = pending;
            } else {
                const qsizetype eq = line.indexOf(u'=');
                if (eq == 0)
                    addData(current, lcCurrent, line.mid(1).toString(), &pending);
                else if (eq > 0)
                    store(current, lcCurrent, line.left(eq).toString(), line.mid(eq + 1).toString(),
                          &pending);
            }
            pending.clear();
        }
        Loading = false;
        HasPrepared = false;
        PreparedComment.clear();
        return true;
    }

    QByteArray serialize(bool versionCheck) const
    {
        qsizetype estimate = versionCheck ? HeaderText.size() + 2 : 0;
        for (const PrefSection& s : Slots) {
            if (s.Name.isEmpty()) continue;
            estimate += s.Name.size() + s.Comment.size() + 8;
            for (const PrefEntry& e : s.Entries)
                if (!e.Value.isEmpty()) estimate += e.Key.size() + e.Value.size() + e.Comment.size() + 5;
        }
        QString out;
        out.reserve(estimate);
        if (versionCheck) {
            out += HeaderText;
            out += kCrLf;
        }
        for (const PrefSection& s : Slots) {
            if (s.Name.isEmpty()) continue;
            out += kCrLf;
            if (!s.Comment.isEmpty()) {
                out += s.Comment;
                out += kCrLf;
            }
            out += u'[';
            appendField(out, s.Name);
            out += u']';
            out += kCrLf;
            for (const PrefEntry& e : s.Entries) {
                if (e.Value.isEmpty()) continue;
                if (e.Key.isEmpty()) {
                    out += u'=';
                } else {
                    if (!e.Comment.isEmpty()) {
                        out += e.Comment;
                        out += kCrLf;
                    }
                    appendField(out, e.Key);
                    out += u'=';
                }
                appendField(out, e.Value);
                out += kCrLf;
            }
        }
        return encodeCp932(out);
    }
};

ClassPref3::ClassPref3() : m_d(std::make_unique<Impl>())
{
    m_d->buildHeader();
}

ClassPref3::~ClassPref3() = default;

bool ClassPref3::Load(const QString& mFileName)
{
    if (!mFileName.isEmpty()) FileName = mFileName;
    const qint32 autoSave = AutoSave;
    AutoSave = 0;
    m_d->clear();

    bool ok = false;
    const QString host = FileName.isEmpty() ? QString() : platform::ToHost(FileName);
    // Only a regular file: a pipe or a device named like the data file would block or never end.
    if (!host.isEmpty() && QFileInfo(host).isFile()) {
        QFile file(host);
        if (file.open(QIODevice::ReadOnly))
            ok = LoadFromBytes(file.readAll()) && file.error() == QFileDevice::NoError;
        if (!ok) m_d->clear();
    }
    AutoSave = autoSave;
    return ok;
}

bool ClassPref3::LoadFromBytes(const QByteArray& bytes)
{
    m_d->clear();
    if (!m_d->parse(decodeCp932(bytes), VersionCheck)) {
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
    if (TmpPath.isEmpty() || s_saveBlocked) return false;
    const QString host = platform::ToHost(TmpPath);
    if (host.isEmpty()) return false;
    const QByteArray bytes = ToBytes();
    // Written beside the target, synced and renamed over it: a crash or a full disk leaves
    // the previous file whole.
    QSaveFile file(host);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) return false; // the temporary file is discarded unread
    return file.commit();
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
    const PrefEntry* e = m_d->find(Section, Key);
    if (!e) return DefValue;
    if (Comment) *Comment = e->Comment;
    return QVariant(e->Value);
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
}

bool ClassPref3::SearchSetting(const QString& Section, const QString& Key) const
{
    return m_d->find(Section, Key) != nullptr;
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
        for (const PrefEntry& e : m_d->Slots[slot].Entries)
            if (!e.Key.isEmpty()) found.append(e.Key);
    if (found.isEmpty()) return 0;
    Keys = found;
    return int(found.size());
}

QString ClassPref3::Keys(const QString& Section, int Index) const
{
    const qsizetype slot = m_d->firstSlot(Section.toLower());
    if (slot < 0 || Index < 0) return QString();
    const auto& entries = m_d->Slots[slot].Entries;
    return size_t(Index) < entries.size() ? entries[Index].Key : QString();
}

QStringList ClassPref3::Keys(const QString& Section) const
{
    QStringList keys;
    const qsizetype slot = m_d->firstSlot(Section.toLower());
    if (slot < 0) return keys;
    for (const PrefEntry& e : m_d->Slots[slot].Entries)
        if (!e.Key.isEmpty()) keys.append(e.Key);
    return keys;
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
