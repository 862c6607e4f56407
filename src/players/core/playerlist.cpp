// SPDX-License-Identifier: GPL-3.0-or-later
#include "players/core/playerlist.h"

#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "foundation/regaccess.h"
#include "players/core/commandtemplate.h"

#include <QStringList>

const QString PlayerList::Section = QStringLiteral("Player");

namespace {

const QString CountKey = QStringLiteral("Count");
const QString CheckedKey = QStringLiteral("Checked");
const QString DefExecuteKey = QStringLiteral("DefExecute");

// Index of a key that is a plain decimal entry number, else -1.
qint64 EntryNumber(const QString& key)
{
    bool ok = false;
    const qint64 n = key.toLongLong(&ok);
    return ok && n >= 0 && QString::number(n) == key ? n : -1;
}

} // namespace

PlayerList::PlayerList() : m_entries(1) {}

void PlayerList::SetEntry(qint32 index, const PlayerEntry& entry)
{
    if (index >= 0 && index < Count()) m_entries[index] = entry;
}

qint32 PlayerList::Append(const PlayerEntry& entry)
{
    m_entries.append(entry);
    return Count() - 1;
}

void PlayerList::SetDefaultIndex(qint32 index)
{
    m_defaultIndex = index >= 0 && index < Count() ? index : 0;
}

void PlayerList::LoadPlayers(const ClassPref3& pref)
{
    PlayerEntry first;
    first.CommandLine = AssociatedCommand(QStringLiteral(".m2p"));
    // A fresh desktop's MIME database does not know ".m2p"; such a file is an MPEG-2 program
    // stream, which the default player of video/mpeg plays.
    if (first.CommandLine.isEmpty() &&
        ReadRegValue(RegRoot::ClassesRoot, QStringLiteral(".m2p"), QString()).toText().isEmpty())
        first.CommandLine =
            ReadRegValue(RegRoot::ClassesRoot, QStringLiteral("video/mpeg\\shell\\open\\command"), QString())
                .toText();
    const QString stored = pref.GetText(Section, QStringLiteral("0"), QString());
    first.Name = stored.isEmpty() ? ProgramNameOf(first.CommandLine) : ParseEntry(stored).Name;
    m_entries = {first};
    m_defaultIndex = 0;
    ReadStoredEntries(pref);
    ReadDefault(pref);
}

void PlayerList::ReloadPlayers(const ClassPref3& pref)
{
    m_entries.resize(1);
    ReadStoredEntries(pref);
    ReadDefault(pref);
}

void PlayerList::ReadStoredEntries(const ClassPref3& pref)
{
    const qint64 count = WholeNumber(pref.GetSetting(Section, CountKey, QStringLiteral("0")));
    if (count <= 1) return;
    // Only keys that exist are visited, so a damaged count cannot make a huge list; missing
    // keys below the last stored one stay as empty entries to keep the numbering.
    qint64 last = 0;
    QStringList keys;
    pref.GetSectionKeys(Section, keys);
    for (const QString& key : std::as_const(keys)) {
        const qint64 n = EntryNumber(key);
        if (n > last && n < count) last = n;
    }
    m_entries.resize(qsizetype(last) + 1);
    for (qint64 i = 1; i <= last; ++i)
        m_entries[i] = ParseEntry(pref.GetText(Section, QString::number(i), QString()));
}

void PlayerList::ReadDefault(const ClassPref3& pref)
{
    SetDefaultIndex(WholeNumber(pref.GetSetting(Section, CheckedKey, 0)));
}

void PlayerList::SavePlayers(ClassPref3& pref) const
{
    const bool hadDefExecute = pref.SearchSetting(Section, DefExecuteKey);
    const QString defExecute = pref.GetText(Section, DefExecuteKey, QString());
    pref.RemoveSection(Section);
    pref.SaveSetting(Section, CountKey, QString::number(Count()));
    for (qint32 i = 0; i < Count(); ++i)
        pref.SaveSetting(Section, QString::number(i), EntryValue(m_entries[i]));
    pref.SaveSetting(Section, CheckedKey, QString::number(m_defaultIndex));
    if (hadDefExecute) pref.SaveSetting(Section, DefExecuteKey, defExecute);
}

QString PlayerList::AssociatedCommand(const QString& extension)
{
    const QString type = ReadRegValue(RegRoot::ClassesRoot, extension, QString()).toText();
    if (type.isEmpty()) return QString();
    return ReadRegValue(RegRoot::ClassesRoot, type + QStringLiteral("\\shell\\open\\command"), QString())
        .toText();
}

QString PlayerList::ProgramNameOf(const QString& command)
{
    const qsizetype exe = command.indexOf(QStringLiteral(".exe"), 0, Qt::CaseInsensitive);
    if (exe >= 0) {
        const QString name = FolderName(command.left(exe + 4));
        if (!name.isEmpty()) return name;
    }
    // Programs of this system have no ".exe": the file name of the template's program.
    const QString program = CommandTemplate::Parse(command).program;
    const qsizetype slash = qMax(program.lastIndexOf(u'/'), program.lastIndexOf(u'\\'));
    return program.mid(slash + 1);
}

PlayerEntry PlayerList::ParseEntry(const QString& value)
{
    // An empty value must not make GetToken continue on the text of an earlier call.
    if (value.isEmpty()) return {};
    qint32 position = 0;
    PlayerEntry entry;
    entry.Name = GetToken(value, position);
    entry.CommandLine = value.mid(position - 1);
    return entry;
}

QString PlayerList::EntryValue(const PlayerEntry& entry)
{
    const QString& name = entry.Name;
    const bool needsQuotes = name.contains(u',') || name.contains(u'\r') || name.startsWith(u'"') ||
                             name.startsWith(u' ') || name.startsWith(QChar(0x3000));
    // A quoted field ends at its first quote, so a name holding one cannot be quoted.
    if (needsQuotes && !name.contains(u'"')) return u'"' + name + QStringLiteral("\",") + entry.CommandLine;
    return name + u',' + entry.CommandLine;
}

QString PlayerList::WithoutProgramQuotes(const QString& command)
{
    if (!command.startsWith(u'"')) return command;
    qint32 position = 0;
    const QString program = GetToken(command, position);
    const QString unquoted = program + u' ' + command.mid(position - 1);
    // A program of this system has no ".exe" to end its path: without its quotes a blank in
    // the path would end it early, so such a path keeps them.
    return CommandTemplate::Parse(unquoted).program == CommandTemplate::Parse(command).program ? unquoted
                                                                                               : command;
}
