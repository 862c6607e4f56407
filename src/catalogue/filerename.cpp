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

const QString DataSection = QStringLiteral("DATA");

bool SameFile(const VideoRec& a, const QString& folder, const QString& fileName)
{
    return IsSamePath(a.Folder, folder) && a.FileName.compare(fileName, Qt::CaseInsensitive) == 0;
}

// New records and browsed folders' records have DataIndex 0 without owning line 0.
bool OwnsDataLine(const ClassPref3& pref, const VideoRec& rec)
{
    VideoRec stored;
    const QString line = pref.GetText(DataSection, QString::number(rec.DataIndex), QString());
    return Catalogue::ParseDataLine(line, stored) && SameFile(stored, rec.Folder, rec.FileName);
}

// Renames one record; true when something was written into the data file.
bool Follow(ClassPref3& pref, VideoRec& rec, const QString& name, bool catalogue)
{
    bool written = false;
    const bool owns = catalogue && OwnsDataLine(pref, rec);
    const QString oldName = rec.FileName;
    rec.FileName = name;
    if (owns) {
        pref.SaveSetting(DataSection, QString::number(rec.DataIndex), Catalogue::DataLine(rec));
        written = true;
    }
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
    if (typed.contains(u'.')) return typed;
    const qint32 dot = InStrLast(oldName, QStringLiteral("."));
    return dot > 0 ? typed + oldName.mid(dot - 1) : typed;
}

QString WithExtension(const QString& oldName, const QString& ext)
{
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
    const bool badChar = std::any_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"\\/:*?\"<>|").contains(c);
    });
    if (badChar || name == u"." || name == u"..")
        return QStringLiteral("「%1」はファイル名に使えません。\n次の文字は使えません： \\ / : * ? \" < > |")
            .arg(name);
    return {};
}

Result RenameVideoFile(Catalogue& catalogue, qint32 index, const QString& name)
{
    Result result;
    RecList& list = catalogue.ffList();
    if (index < 0 || index >= list.Count()) {
        result.error = platform::ErrorText(ENOENT);
        return result;
    }
    VideoRec& rec = list.Items[index];
    if (name == rec.FileName) return result;
    result.error = Refusal(name);
    if (!result.error.isEmpty()) return result;

    const QString folder = rec.Folder;
    const QString oldName = rec.FileName;
    const QString from = JoinPath(folder, oldName);
    const QString to = JoinPath(folder, name);
    // The file system's part, on a disk thread: the window goes on while a share is slow.
    const std::optional<int> answered = platform::OnDisk(from, [from, to] {
        // The row's own file, by its exact name: a file differing in letter case is another one.
        const QString fromHost = platform::ToHostNew(from);
        if (fromHost.isEmpty() || !QFileInfo::exists(fromHost)) return int(ENOENT);
        // Names differing only in letter case are one name here, as the rest of the program
        // compares them: such a file is another file unless it is this one.
        const QString existing = platform::ToHost(to);
        if (!existing.isEmpty() && QFileInfo::exists(existing) && !platform::IsSameFileHost(fromHost, existing))
            return int(EEXIST);
        return platform::RenameNoReplace(from, to);
    });
    if (!answered) {
        result.error = NotAnswering(from);
        return result;
    }
    const int error = *answered;
    if (error == EEXIST) {
        result.error =
            QStringLiteral("「%1」という名前のファイルがすでにあります。名前を変更できません。").arg(name);
        return result;
    }
    if (error == ENOENT) {
        result.gone = true;
        result.tag = catalogue.TagOfPath(index, from);
        result.error = QStringLiteral("%1 が見つかりません。一覧から外します。").arg(from);
        return result;
    }
    if (error != 0) {
        result.error =
            QStringLiteral("%1 の名前を変更できませんでした。\n").arg(from) + platform::ErrorText(error);
        return result;
    }
    result.renamed = true;

    ClassPref3& pref = AppPref();
    const bool catalogueShown = list.Mode == 0;
    // The list may have changed while the drive was asked: the record is found again by its path.
    bool written = false;
    const int now = catalogue.TagOfPath(index, from);
    if (now >= 0) written = Follow(pref, list.Items[now], name, catalogueShown);
    result.tag = now;
    // While a browsed folder is shown, the catalogue's records may hold the same file.
    if (!catalogueShown) {
        for (VideoRec& saved : catalogue.Records.Items)
            if (SameFile(saved, folder, oldName)) written = Follow(pref, saved, name, true) || written;
    }
    catalogue.InvalidateIndex();
    if (written && !pref.Save()) result.error = QStringLiteral("データファイルを保存できませんでした。");
    return result;
}

QStringList ExtensionMenuCaptions(const ClassPref3& pref)
{
    return QStringList{QStringLiteral("mpg"), QStringLiteral("m2p")} + ExtraExtensions(pref);
}

} // namespace FileRename
