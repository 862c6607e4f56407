// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVector>

class ClassPref3;

// One player: a display name and a command-line template.
struct PlayerEntry
{
    QString CommandLine;
    QString Name;
    // Deletion mark of the preferences window's working copy; always 0 in the main list.
    qint32 Deleted = 0;

    bool operator==(const PlayerEntry&) const = default;
};

// The players of the "Player" section. Entry 0 is always the file association of ".m2p":
// its command is looked up afresh by LoadPlayers and only its name is stored.
class PlayerList final
{
  public:
    static const QString Section; // "Player"

    PlayerList();

    qint32 Count() const { return qint32(m_entries.size()); }
    const PlayerEntry& Entry(qint32 index) const { return m_entries.at(index); }
    // Entry 0 included; an index outside the list is ignored.
    void SetEntry(qint32 index, const PlayerEntry& entry);
    // Appends an entry and returns its index.
    qint32 Append(const PlayerEntry& entry);
    const QVector<PlayerEntry>& Entries() const { return m_entries; }

    qint32 DefaultIndex() const { return m_defaultIndex; }
    // An index outside the list selects entry 0.
    void SetDefaultIndex(qint32 index);
    const PlayerEntry& Default() const { return m_entries.at(m_defaultIndex); }

    // The whole list from the section, entry 0 from the association of ".m2p".
    void LoadPlayers(const ClassPref3& pref);
    // Rewrites the section; a "DefExecute" value it held is kept.
    void SavePlayers(ClassPref3& pref) const;
    // After the section was rewritten by someone else: entries 1.. and the default reread,
    // entry 0 kept as it is.
    void ReloadPlayers(const ClassPref3& pref);

    // The command associated with an extension ("." included) through HKEY_CLASSES_ROOT;
    // "" when there is none.
    static QString AssociatedCommand(const QString& extension);
    // The name given to entry 0 when none is stored: the program file of its command.
    static QString ProgramNameOf(const QString& command);
    // A stored value split into name and command line; "" gives an empty entry.
    static PlayerEntry ParseEntry(const QString& value);
    // The stored value of an entry; a name that would not read back as written is quoted.
    static QString EntryValue(const PlayerEntry& entry);
    // A command whose program path is quoted, with the quotes taken off that path where the
    // path stays one program without them.
    static QString WithoutProgramQuotes(const QString& command);

  private:
    void ReadStoredEntries(const ClassPref3& pref);
    void ReadDefault(const ClassPref3& pref);

    QVector<PlayerEntry> m_entries;
    qint32 m_defaultIndex = 0;
};
