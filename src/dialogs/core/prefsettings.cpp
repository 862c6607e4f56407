// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/core/prefsettings.h"

#include "foundation/classpref3.h"
#include "foundation/extensionkeys.h"
#include "foundation/helpers.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Section under which general settings such as "AutoUpdateTime", "LoadRate" and the on/off flags
// are stored.
const QString Setting = QStringLiteral("Setting");
const QString Font = QStringLiteral("Font");
const QString FoldersSection = QStringLiteral("MTVFolders");
// Font name used for any of the three fonts whose name key is missing.
const QString DefaultFont = QStringLiteral("ＭＳ Ｐゴシック");

// Keys of one font slot, and the size used when no size is stored. Index 0, 1 and 2 match FontName
// and FontSize in PrefSettings.
struct FontKeys
{
    const char* name;
    const char* size;
    const char* defaultSize;
};
constexpr FontKeys FontTable[3] = {
    {"LeargeName", "LeargeSize", "18"},
    {"MiddleName", "MiddleSize", "12"},
    {"SmallName", "SmallSize", "9"},
};

// True only when the stored value, read through WholeNumber, equals 1. A missing key is read with
// the default 0, so it is false, and so is any other number such as 2.
bool Flag(const ClassPref3& pref, const QString& section, const char* key)
{
    return WholeNumber(pref.GetSetting(section, QString::fromLatin1(key), 0)) == 1;
}

// Flags are stored as "1" or "0", which Flag reads back as true and false.
QString FlagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// ---- players --------------------------------------------------------------------------------

WorkPlayerList WorkPlayerList::Read(const ClassPref3& pref)
{
    // The shared list gives the entries and the default. Entry 0 is then parsed again from key "0"
    // of the section, so the working copy holds what that key stores.
    PlayerList list;
    list.ReloadPlayers(pref);
    WorkPlayerList work;
    work.Entries = list.Entries();
    work.Entries[0] =
        PlayerList::ParseEntry(pref.GetText(PlayerList::Section, QStringLiteral("0"), QString()));
    work.DefaultIndex = list.DefaultIndex();
    return work;
}

qint32 WorkPlayerList::Add(const QString& name, const QString& commandLine)
{
    PlayerEntry entry;
    entry.Name = name;
    entry.CommandLine = PlayerList::WithoutProgramQuotes(commandLine);
    Entries.append(entry);
    return Count() - 1;
}

void WorkPlayerList::Delete(qint32 index)
{
    // Index 0 and out-of-range indexes are ignored. The entry stays in the vector with a mark, so
    // later indexes do not shift.
    if (index <= 0 || index >= Count()) return;
    Entries[index].Deleted = 1;
    if (DefaultIndex == index) DefaultIndex = 0;
}

void WorkPlayerList::Write(ClassPref3& pref) const
{
    const QString& section = PlayerList::Section;
    // The section is removed first, so numbered keys beyond the new count do not survive from a
    // longer list.
    pref.RemoveSection(section);
    qint32 written = 0;
    qint32 checked = 0;
    for (qint32 i = 0; i < Count(); ++i) {
        if (Entries[i].Deleted != 0) continue;
        // checked takes the number the default is written under. With entries 0 to 3, entry 2
        // deleted and DefaultIndex 3, keys 0, 1 and 2 are written and Checked is 2.
        if (i == DefaultIndex) checked = written;
        pref.SaveSetting(section, QString::number(written), PlayerList::EntryValue(Entries[i]));
        ++written;
    }
    pref.SaveSetting(section, QStringLiteral("Count"), QString::number(written));
    pref.SaveSetting(section, QStringLiteral("Checked"), QString::number(checked));
}

// ---- everything -----------------------------------------------------------------------------

PrefSettings PrefSettings::Read(const ClassPref3& pref)
{
    PrefSettings s;
    s.Folders = pref.Keys(FoldersSection);
    // The two built-in extensions always come first. Write starts saving at index 2, so they are
    // never stored as keys.
    s.Exts = QStringList{QStringLiteral("mpg"), QStringLiteral("m2p")};
    s.Exts += ExtraExtensions(pref);
    s.Players = WorkPlayerList::Read(pref);
    s.DefExecute = Flag(pref, PlayerList::Section, "DefExecute");
    s.UpdateTime = pref.GetText(Setting, QStringLiteral("AutoUpdateTime"), QStringLiteral("5"));
    // The leading number is rounded to nearest (half to even in the default mode), then clamped to
    // 0 to 4. "2.5" gives 2 and "7" gives 4, and a result that is not finite gives 1.
    const double rate = std::nearbyint(LeadingNumber(pref.GetText(Setting, QStringLiteral("LoadRate"), "1")));
    // The scroll bar cannot show more than its range.
    s.LoadRate = std::isfinite(rate) ? qint32(std::clamp(rate, 0.0, 4.0)) : 1;
    s.UseCreateDateTime = Flag(pref, Setting, "UseCreateDateTime");
    s.PlayAndQuit = Flag(pref, Setting, "PlayAndQuit");
    s.Tree1FullPath = Flag(pref, Setting, "Tree1FullPath");
    s.RemoteSwitchRequest = Flag(pref, Setting, "RemoteSwitchRequest");
    s.ShortDisp = Flag(pref, Setting, "ShortDisp");
    // Each slot falls back to the default name and to its own size from FontTable.
    for (int i = 0; i < 3; ++i) {
        s.FontName[i] = pref.GetText(Font, QString::fromLatin1(FontTable[i].name), DefaultFont);
        s.FontSize[i] = pref.GetText(Font, QString::fromLatin1(FontTable[i].size),
                                     QString::fromLatin1(FontTable[i].defaultSize));
    }
    return s;
}

void PrefSettings::Write(ClassPref3& pref) const
{
    // Folders keep the display names they had, letter case of the key included.
    QHash<QString, QString> old;
    // Keys and their values are captured here because RemoveSection below discards them.
    for (const QString& key : pref.Keys(FoldersSection))
        old.insert(key, pref.GetText(FoldersSection, key, QString()));
    pref.RemoveSection(FoldersSection);
    for (const QString& folder : Folders)
        pref.SaveSetting(FoldersSection, folder,
                         old.contains(folder) ? old.value(folder) : FolderDisplayName(folder));
    // Extensions: keys beyond the new count stay; "ExtCount" keeps them from being read.
    pref.SaveSetting(Setting, QStringLiteral("ExtCount"), QString::number(Exts.size()));
    // Indexes 0 and 1 are the built-in extensions and are not stored. With five extensions,
    // ExtCount is 5 and Exts(2) to Exts(4) are written.
    for (qsizetype i = 2; i < Exts.size(); ++i)
        pref.SaveSetting(Setting, QStringLiteral("Exts(%1)").arg(i), Exts[i]);
    // The players and "DefExecute".
    Players.Write(pref);
    // This is saved after Players.Write because that call removes the whole player section.
    pref.SaveSetting(PlayerList::Section, QStringLiteral("DefExecute"), FlagText(DefExecute));
    // Refresh time, load rate, creation dates, play and quit, full tree paths.
    pref.SaveSetting(Setting, QStringLiteral("AutoUpdateTime"), UpdateTimeValue(UpdateTime));
    pref.SaveSetting(Setting, QStringLiteral("LoadRate"), QString::number(LoadRate));
    pref.SaveSetting(Setting, QStringLiteral("UseCreateDateTime"), FlagText(UseCreateDateTime));
    pref.SaveSetting(Setting, QStringLiteral("PlayAndQuit"), FlagText(PlayAndQuit));
    pref.SaveSetting(Setting, QStringLiteral("Tree1FullPath"), FlagText(Tree1FullPath));
    // Font names, then font sizes.
    for (int i = 0; i < 3; ++i)
        pref.SaveSetting(Font, QString::fromLatin1(FontTable[i].name), FontName[i]);
    for (int i = 0; i < 3; ++i)
        pref.SaveSetting(Font, QString::fromLatin1(FontTable[i].size), FontSize[i]);
    // Remote switch and short display.
    pref.SaveSetting(Setting, QStringLiteral("RemoteSwitchRequest"), FlagText(RemoteSwitchRequest));
    pref.SaveSetting(Setting, QStringLiteral("ShortDisp"), FlagText(ShortDisp));
}

QString PrefSettings::UpdateTimeValue(const QString& text)
{
    const double value = LeadingNumber(text);
    // A text without a finite leading number stores "0". Otherwise the shortest form that reads
    // back to the same double is used: 5.0 becomes "5" and 2.50 becomes "2.5".
    if (!std::isfinite(value)) return QStringLiteral("0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString PrefSettings::FolderDisplayName(const QString& folder)
{
    const QString name = FolderName(folder);
    // When FolderName yields nothing, the whole path is used as the display name.
    return name.isEmpty() ? folder : name;
}

bool PrefSettings::UsableExtension(const QString& ext)
{
    // One leading dot is skipped, so ".mpg" and "mpg" are tested alike. A lone "." leaves an empty
    // name and is refused.
    const QStringView name = ext.startsWith(u'.') ? QStringView(ext).mid(1) : QStringView(ext);
    if (name.isEmpty()) return false;
    // Any blank, control character or listed character refuses the whole extension.
    for (const QChar c : name) {
        if (c.isSpace() || c.category() == QChar::Other_Control || QStringView(u"\\/:*?\"<>|").contains(c))
            return false;
    }
    return true;
}
