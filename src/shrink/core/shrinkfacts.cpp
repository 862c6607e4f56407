// SPDX-License-Identifier: GPL-3.0-or-later
#include "shrink/core/shrinkfacts.h"

#include "catalogue/catalogue.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/extensionkeys.h"
#include "foundation/helpers.h"

namespace ShrinkFacts {

namespace {

// True when rec names folder\name: the folder as IsSamePath compares it, the file name without
// regard to case, so "Rec.M2P" matches "rec.m2p".
bool SameFile(const VideoRec& rec, const QString& folder, const QString& name)
{
    return IsSamePath(rec.Folder, folder) && rec.FileName.compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

// Only the first live record of the old name is handled. A live record already under the new name
// takes its facts. Otherwise the record itself is renamed when originalGoes, or a copy is
// appended. The folder's own setting follows in the same way. The catalogue and the data file are
// written only when something changed.
bool Carry(Catalogue& catalogue, const QString& folder, const QString& oldName, const QString& newName,
           qint64 newBytes, bool originalGoes)
{
    ClassPref3& pref = AppPref();
    bool written = false;
    RecList& records = catalogue.Records;
    const qsizetype count = records.Items.size();
    for (qsizetype k = 0; k < count; ++k) {
        if (records.Items.at(k).Forgotten || !SameFile(records.Items.at(k), folder, oldName)) continue;
        // A copy, because the loop below writes to the items and the append may move them.
        const VideoRec rec = records.Items.at(k);
        // A record of the new name already there (an earlier run) takes the facts instead.
        bool known = false;
        for (VideoRec& other : records.Items)
            if (!other.Forgotten && SameFile(other, folder, newName)) {
                other.Duration = rec.Duration;
                other.Channel = rec.Channel;
                other.Status = rec.Status;
                other.FileDate = rec.FileDate;
                other.Size = newBytes;
                known = true;
            }
        if (originalGoes && !known) {
            records.Items[k].FileName = newName;
            records.Items[k].Size = newBytes;
        } else if (!known) {
            VideoRec copy = rec;
            copy.FileName = newName;
            copy.Size = newBytes;
            // The new file starts neither moving nor excluded, whatever the original was.
            copy.Moving = false;
            copy.Excluded = false;
            records.Items.append(copy);
        }
        written = true;
        break;
    }
    // A browsed folder keeps a file's facts in the folder's own section.
    for (VideoRec& rec : catalogue.Browsed.Items)
        if (SameFile(rec, folder, oldName) && originalGoes) rec.FileName = newName;
    if (pref.SearchSetting(folder, oldName)) {
        const QString value = pref.GetText(folder, oldName, QString());
        if (originalGoes) pref.RemoveSetting(folder, oldName);
        pref.SaveSetting(folder, newName, value);
        written = true;
    }
    // The text after the last dot: "a.mp4" gives "mp4", and a name without a dot gives the whole
    // name, since lastIndexOf returns -1.
    written = EnsureListedExtension(pref, newName.mid(newName.lastIndexOf(u'.') + 1)) || written;
    // When nothing changed, nothing is written, and that counts as success.
    if (!written) return true;
    catalogue.WriteCatalogue();
    catalogue.InvalidateIndex();
    return pref.Save();
}

bool EnsureListedExtension(ClassPref3& pref, const QString& ext)
{
    if (ext.isEmpty()) return false;
    // M2P and MPG are always listed, and the check ignores case, so "mpg" adds nothing.
    const QStringList listed =
        QStringList{QStringLiteral("M2P"), QStringLiteral("MPG")} + ExtraExtensions(pref);
    for (const QString& known : listed)
        if (known.compare(ext, Qt::CaseInsensitive) == 0) return false;
    const QString setting = QStringLiteral("Setting");
    // Exts(0) and Exts(1) are the two built in; the count covers them.
    qint32 count = std::max<qint32>(2, WholeNumber(pref.GetSetting(setting, QStringLiteral("ExtCount"), 0)));
    // An empty slot of the list is taken first.
    for (qint32 i = 2; i < count; ++i)
        if (pref.GetText(setting, QStringLiteral("Exts(%1)").arg(i), QString()).isEmpty()) {
            pref.SaveSetting(setting, QStringLiteral("Exts(%1)").arg(i), ext);
            return true;
        }
    pref.SaveSetting(setting, QStringLiteral("Exts(%1)").arg(count), ext);
    pref.SaveSetting(setting, QStringLiteral("ExtCount"), QString::number(count + 1));
    return true;
}

} // namespace ShrinkFacts
