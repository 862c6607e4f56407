// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "players/core/playerlist.h"

#include <QString>
#include <QStringList>
#include <QVector>

class ClassPref3;

// The preferences window's working copy of the "Player" section: entries are appended and
// marked deleted, never removed, so indexes stay put until they are written.
struct WorkPlayerList
{
    QVector<PlayerEntry> Entries; // entry 0 is the association player, always present
    qint32 DefaultIndex = 0;

    qint32 Count() const { return qint32(Entries.size()); }
    // From the section; without one, entry 0 is still kept for the association.
    static WorkPlayerList Read(const ClassPref3& pref);
    // A command line whose program path is quoted loses those quotes; returns the new index.
    qint32 Add(const QString& name, const QString& commandLine);
    // Marks an entry deleted; the default passes to entry 0. Entry 0 cannot be deleted.
    void Delete(qint32 index);
    // The section rewritten: entries not deleted, numbered from 0 without gaps, "Count" and
    // "Checked" pointing at the same player as before.
    void Write(ClassPref3& pref) const;
};

// Every setting the preferences window edits, as read from and written to the data file.
struct PrefSettings
{
    QStringList Folders; // "MTVFolders" keys in section order
    QStringList Exts;    // "mpg", "m2p", then the extra extensions
    WorkPlayerList Players;
    bool DefExecute = false;
    QString UpdateTime = QStringLiteral("5"); // as shown, before it is read as a number
    qint32 LoadRate = 1;
    bool UseCreateDateTime = false;
    bool PlayAndQuit = false;
    bool RemoteSwitchRequest = false;
    bool Tree1FullPath = false;
    bool ShortDisp = false;
    QString FontName[3];
    QString FontSize[3];

    static PrefSettings Read(const ClassPref3& pref);
    // The OK steps up to the save, in their order.
    void Write(ClassPref3& pref) const;

    // The stored form of the refresh interval: the number at the start of the text in its
    // shortest decimal form, "0" when there is none.
    static QString UpdateTimeValue(const QString& text);
    // An extension as typed may hold a leading "." but nothing that a file extension cannot
    // hold: no path separator, wildcard, blank, control character or other character that
    // file names refuse.
    static bool UsableExtension(const QString& ext);
    // A new folder's display name: its last component, or the path itself for a drive root.
    static QString FolderDisplayName(const QString& folder);
};
