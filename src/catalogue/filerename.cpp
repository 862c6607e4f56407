// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/filerename.h"

#include "catalogue/catalogue.h"
#include "foundation/extensionkeys.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "platform/diskcalls.h"
#include "platform/fileops.h"
#include "platform/paths.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace FileRename {

namespace {

// Name of the section that holds each catalogue record's line, keyed by its record number.
const QString DataSection = QStringLiteral("DATA");

// The folder is compared by IsSamePath and the name without letter case, so "A.MPG" and "a.mpg" in
// one folder count as the same file here.
bool SameFile(const VideoRec& a, const QString& folder, const QString& fileName)
{
    return IsSamePath(a.Folder, folder) && a.FileName.compare(fileName, Qt::CaseInsensitive) == 0;
}

// New records and browsed folders' records have DataIndex 0 without owning line 0.
bool OwnsDataLine(const ClassPref3& pref, const VideoRec& rec)
{
    VideoRec stored;
    // An empty or unreadable stored line fails ParseDataLine, so a record with no line under its
    // DataIndex never owns one.
    const QString line = pref.GetText(DataSection, QString::number(rec.DataIndex), QString());
    return Catalogue::ParseDataLine(line, stored) && SameFile(stored, rec.Folder, rec.FileName);
}

// Renames one record; true when something was written into the data file.
bool Follow(ClassPref3& pref, VideoRec& rec, const QString& name, bool catalogue)
{
    bool written = false;
    // Ownership is checked before FileName changes, because OwnsDataLine compares the stored line
    // with the record's current (old) name.
    const bool owns = catalogue && OwnsDataLine(pref, rec);
    const QString oldName = rec.FileName;
    rec.FileName = name;
    if (owns) {
        pref.SaveSetting(DataSection, QString::number(rec.DataIndex), Catalogue::DataLine(rec));
        written = true;
    }
    // A browsed folder's record keeps its facts in a section named after the folder, keyed by file
    // name, so the value moves from the old key to the new one.
    if (!catalogue && pref.SearchSetting(rec.Folder, oldName)) {
        const QString value = pref.GetText(rec.Folder, oldName, QString());
        pref.RemoveSetting(rec.Folder, oldName);
        pref.SaveSetting(rec.Folder, name, value);
        written = true;
    }
    return written;
}

} // namespace

QString EditedName(const QString& oldName, const QString& typed)
{
    // InStrLast's result is used as a 1-based position: "abc.mpg" with "xyz" typed gives dot 4,
    // mid(3) = ".mpg", so "xyz.mpg". A name with no dot gives 0 and the typed text stands alone.
    if (typed.contains(u'.')) return typed;
    const qint32 dot = InStrLast(oldName, QStringLiteral("."));
    return dot > 0 ? typed + oldName.mid(dot - 1) : typed;
}

QString WithExtension(const QString& oldName, const QString& ext)
{
    // With the same 1-based dot, left(dot) keeps the dot itself: "abc.mpg" gives "abc." + ext.
    const qint32 dot = InStrLast(oldName, QStringLiteral("."));
    // A name without a dot gets one rather than becoming the extension alone.
    return dot > 0 ? oldName.left(dot) + ext : oldName + u'.' + ext;
}

QString NotAnswering(const QString& path)
{
    return QStringLiteral("%1 のドライブが応答しません。しばらくしてからもう一度お試しください。").arg(path);
}

QString Refusal(const QString& name)
{
    if (name.isEmpty()) return QStringLiteral("ファイル名を入力してください。");
    // Control characters, DEL and the nine characters the message lists are refused.
    const bool badChar = std::any_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"\\/:*?\"<>|").contains(c);
    });
    if (badChar || name == u"." || name == u"..")
        return QStringLiteral("「%1」はファイル名に使えません。\n次の文字は使えません： \\ / : * ? \" < > |")
            .arg(name);
    return {};
}

QString Request::From() const
{
    return JoinPath(folder, oldName);
}

QString Request::To() const
{
    return JoinPath(folder, name);
}

bool Ask(const Catalogue& catalogue, qint32 index, const QString& name, Request& request, QString& error)
{
    error.clear();
    const RecList& list = catalogue.ffList();
    // An index outside ffList is reported with the text for a missing file.
    if (index < 0 || index >= list.Count()) {
        error = platform::ErrorText(ENOENT);
        return false;
    }
    const VideoRec& rec = list.Items.at(index);
    // Compared exactly, so a change in letter case alone still goes on to a rename.
    if (name == rec.FileName) return false;
    error = Refusal(name);
    if (!error.isEmpty()) return false;
    // The request keeps copies of folder and names, so Apply can find the records again after the
    // lists have changed.
    request.folder = rec.Folder;
    request.oldName = rec.FileName;
    request.name = name;
    return true;
}

int RenameOnDisk(const QString& from, const QString& to)
{
    // The row's own file, by its exact name: a file differing in letter case is another one.
    const QString fromHost = platform::ToHostNew(from);
    // A path that cannot be mapped, or a file not present under this exact name, counts as gone
    // (ENOENT).
    if (fromHost.isEmpty() || !QFileInfo::exists(fromHost)) return int(ENOENT);
    // Names differing only in letter case are one name here, as the rest of the program
    // compares them: such a file is another file unless it is this one.
    const QString existing = platform::ToHost(to);
    // A target that exists but is the same file as the source, as in a case-only rename, is
    // allowed through.
    if (!existing.isEmpty() && QFileInfo::exists(existing) && !platform::IsSameFileHost(fromHost, existing))
        return int(EEXIST);
    return platform::RenameNoReplace(from, to);
}

Result Apply(Catalogue& catalogue, const Request& request, int error)
{
    Result result;
    const QString from = request.From();
    const QString& folder = request.folder;
    const QString& oldName = request.oldName;
    const QString& name = request.name;
    RecList& shown = catalogue.ffList();
    // On EEXIST nothing on disk or in the records has changed.
    if (error == EEXIST) {
        result.error =
            QStringLiteral("「%1」という名前のファイルがすでにあります。名前を変更できません。").arg(name);
        return result;
    }
    if (error == ENOENT) {
        result.gone = true;
        for (int k = 0; k < shown.Count(); ++k) {
            const VideoRec& rec = shown.Items.at(k);
            // Only listed records not already marked missing are collected, and here the name must
            // match exactly, letter case included, unlike SameFile.
            if (shown.Listed(k) && !rec.Missing && IsSamePath(rec.Folder, folder) && rec.FileName == oldName)
                result.tags.append(k);
        }
        // The first collected tag, or -1 when no record matched.
        result.tag = result.tags.value(0, -1);
        result.error = QStringLiteral("%1 が見つかりません。一覧から外します。").arg(from);
        return result;
    }
    if (error != 0) {
        result.error =
            QStringLiteral("%1 の名前を変更できませんでした。\n").arg(from) + platform::ErrorText(error);
        return result;
    }
    // From here on the file has its new name; any later failure only sets error.
    result.renamed = true;

    ClassPref3& pref = AppPref();
    bool written = false;
    // The catalogue's records of the file, whichever list is shown, and those of a browsed
    // folder, which keeps its facts in the folder's own section.
    for (qsizetype k = 0; k < catalogue.Records.Items.size(); ++k) {
        if (catalogue.Records.Items.at(k).Forgotten ||
            !SameFile(catalogue.Records.Items.at(k), folder, oldName))
            continue;
        // Follow is on the left of the ||, so it runs for every matching record and is not skipped
        // once written is true.
        written = Follow(pref, catalogue.Records.Items[k], name, true) || written;
        // Tags are indexes into ffList, so catalogue indexes are collected only while the
        // catalogue is the list shown.
        if (catalogue.CatalogueShown()) result.tags.append(int(k));
    }
    bool sectionMoved = false;
    if (!catalogue.CatalogueShown()) {
        for (qsizetype k = 0; k < catalogue.Browsed.Items.size(); ++k) {
            if (!SameFile(catalogue.Browsed.Items.at(k), folder, oldName)) continue;
            // After the first Follow moves the section entry, the old key is gone, so later
            // duplicates find nothing more to move.
            sectionMoved = Follow(pref, catalogue.Browsed.Items[k], name, false) || sectionMoved;
            result.tags.append(int(k));
        }
    }
    // The folder's section may hold the file though no browsed list shows it now.
    if (!sectionMoved && pref.SearchSetting(folder, oldName)) {
        const QString value = pref.GetText(folder, oldName, QString());
        pref.RemoveSetting(folder, oldName);
        pref.SaveSetting(folder, name, value);
        written = true;
    }
    written = written || sectionMoved;
    result.tag = result.tags.value(0, -1);
    // Runs whenever the rename succeeded on disk, whether or not anything was written.
    catalogue.InvalidateIndex();
    // The data file is saved only when something changed. A failed save leaves renamed true and
    // reports the error.
    if (written && !pref.Save()) result.error = QStringLiteral("データファイルを保存できませんでした。");
    return result;
}

Result RenameVideoFile(Catalogue& catalogue, qint32 index, const QString& name)
{
    Result result;
    Request request;
    if (!Ask(catalogue, index, name, request, result.error)) return result;
    const QString from = request.From();
    const QString to = request.To();
    // The lambda captures copies of both paths. An empty optional means the drive gave no answer.
    const std::optional<int> answered = platform::OnDisk(from, [from, to] { return RenameOnDisk(from, to); });
    if (!answered) {
        result.error = NotAnswering(from);
        return result;
    }
    return Apply(catalogue, request, *answered);
}

QStringList ExtensionMenuCaptions(const ClassPref3& pref)
{
    // The two fixed captions come first, then the extra extensions in the order ExtraExtensions
    // gives them.
    return QStringList{QStringLiteral("mpg"), QStringLiteral("m2p")} + ExtraExtensions(pref);
}

} // namespace FileRename
