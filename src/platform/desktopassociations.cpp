// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktopassociations.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSet>
#include <QStringList>

namespace platform {
namespace {

// Desktop and list files are small; anything bigger is not one of them.
constexpr qint64 MaxIniSize = 4 * 1024 * 1024;

// Splits a colon-separated list from the variable, or from fallback when the variable is unset or
// empty, and drops relative entries: "share::/usr/share" gives just "/usr/share".
QStringList DirList(const char* variable, const QString& fallback)
{
    QStringList dirs;
    const QString value = qEnvironmentVariable(variable);
    for (const QString& dir : (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir)) dirs.append(dir);
    }
    return dirs;
}

// The variable's value only when it is an absolute path; otherwise the home folder joined with
// belowHome, such as "<home>/.config".
QString HomeDir(const char* variable, const QString& belowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return value;
    return QDir::homePath() + u'/' + belowHome;
}

// The user's applications folder comes first, then each system data folder's, in the variable's
// order; this order is the precedence FindDesktopFile and ApplicationsFor keep.
QStringList ApplicationDirs()
{
    QStringList dirs{HomeDir("XDG_DATA_HOME", QStringLiteral(".local/share")) +
                     QStringLiteral("/applications")};
    for (const QString& dir : DirList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        dirs.append(dir + QStringLiteral("/applications"));
    return dirs;
}

// mimeapps.list files in order of precedence, desktop-specific ones first in each folder.
QStringList MimeAppsLists()
{
    // Names are lowered, so XDG_CURRENT_DESKTOP "GNOME:Unity" yields gnome-mimeapps.list and then
    // unity-mimeapps.list before plain mimeapps.list in each folder.
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops.append(d.toLower());
    QStringList folders{HomeDir("XDG_CONFIG_HOME", QStringLiteral(".config"))};
    folders += DirList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    // The applications folders come last, so their lists have the least precedence.
    folders += ApplicationDirs();
    QStringList files;
    for (const QString& folder : std::as_const(folders)) {
        for (const QString& desktop : std::as_const(desktops))
            files.append(folder + u'/' + desktop + QStringLiteral("-mimeapps.list"));
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

// The entries of one group of a desktop-entry style file, first occurrence of a key wins.
QList<QPair<QString, QString>> ReadGroup(const QString& path, QStringView group)
{
    QList<QPair<QString, QString>> entries;
    QFile file(path);
    // A file that cannot be opened or is over the limit gives no entries; the read is bounded as
    // well, in case the file grew after its size was taken.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxIniSize) return entries;
    const QString text = QString::fromUtf8(file.read(MaxIniSize));
    bool inGroup = false;
    // Lines split on LF only; a CR before it is removed by trimmed.
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // Group names compare exactly, case included; a header missing its "]" still ends the
            // group before it.
            inGroup = line.endsWith(u']') && line.mid(1, line.size() - 2) == group;
            continue;
        }
        if (!inGroup) continue;
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines with no "=" and lines starting with "=", which have no key.
        if (equals <= 0) continue;
        entries.append({line.left(equals).trimmed().toString(), line.mid(equals + 1).trimmed().toString()});
    }
    return entries;
}

// The first entry whose key matches the MIME type, ignoring case, split on ";":
// "a.desktop;b.desktop;" gives two ids, and no matching key gives none.
QStringList Associations(const QList<QPair<QString, QString>>& group, const QString& mimeType)
{
    for (const auto& entry : group) {
        if (entry.first.compare(mimeType, Qt::CaseInsensitive) == 0)
            return entry.second.split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

QString FindDesktopFile(const QString& id)
{
    // Ids holding "/" or not ending in ".desktop" are never looked up.
    if (id.contains(u'/') || !id.endsWith(QStringLiteral(".desktop"))) return QString();
    for (const QString& dir : ApplicationDirs()) {
        QString candidate = id;
        // "vendor-app.desktop" may live at "vendor/app.desktop".
        for (;;) {
            const QString path = dir + u'/' + candidate;
            if (QFile::exists(path)) return path;
            // Each dash becomes a slash in turn from the left: "a-b-c.desktop" tries
            // a-b-c.desktop, then a/b-c.desktop, then a/b/c.desktop, in each folder before the
            // next.
            const qsizetype dash = candidate.indexOf(u'-');
            if (dash < 0) break;
            candidate[dash] = u'/';
        }
    }
    return QString();
}

// The Exec line of an installed, not hidden application; "" otherwise.
QString ExecOf(const QString& id)
{
    const QString path = FindDesktopFile(id);
    if (path.isEmpty()) return QString();
    QString exec;
    for (const auto& entry : ReadGroup(path, u"Desktop Entry")) {
        // Hidden=true rejects the entry even when it comes after Exec; of several Exec keys the
        // first is kept.
        if (entry.first == u"Hidden" && entry.second == u"true") return QString();
        if (entry.first == u"Exec" && exec.isEmpty()) exec = entry.second;
    }
    return exec;
}

} // namespace

// Backslashes at either end are stripped first: "\.txt\" is read as ".txt" and answered with its
// MIME type; any other shape, or an empty answer, gives nullopt.
std::optional<QString> DesktopAssociations::DefaultValue(const QString& subkey)
{
    QString key = subkey;
    while (key.endsWith(u'\\'))
        key.chop(1);
    while (key.startsWith(u'\\'))
        key.remove(0, 1);
    if (key.startsWith(u'.') && !key.contains(u'\\')) {
        const QString mime = MimeTypeOfExtension(key);
        return mime.isEmpty() ? std::nullopt : std::optional<QString>(mime);
    }
    static const QString Suffix = QStringLiteral("\\shell\\open\\command");
    // The size check requires a type name before the suffix, so "\shell\open\command" alone
    // matches nothing.
    if (key.size() > Suffix.size() && key.endsWith(Suffix, Qt::CaseInsensitive)) {
        const QString command = DefaultCommand(key.left(key.size() - Suffix.size()));
        return command.isEmpty() ? std::nullopt : std::optional<QString>(command);
    }
    return std::nullopt;
}

QString DesktopAssociations::MimeTypeOfExtension(const QString& ext)
{
    // At least one character must follow the dot.
    if (ext.size() < 2 || !ext.startsWith(u'.')) return QString();
    // Matches on the extension of a made-up name, so no file is read; the database's default type
    // counts as no match.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + ext, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : QString();
}

QString DesktopAssociations::DefaultCommand(const QString& mimeType)
{
    QString exec;
    // exec is set only when an application is found and otherwise stays empty.
    DefaultOf(mimeType, &exec);
    return exec;
}

QString DesktopAssociations::DefaultApplication(const QString& mimeType)
{
    return DefaultOf(mimeType, nullptr);
}

QString DesktopAssociations::DefaultOf(const QString& mimeType, QString* execOut)
{
    if (mimeType.isEmpty()) return QString();
    // Each candidate's desktop file is read once: its Exec line decides and is handed back.
    const auto usable = [execOut](const QString& id) {
        const QString exec = ExecOf(id);
        if (exec.isEmpty()) return false;
        if (execOut) *execOut = exec;
        return true;
    };
    const QStringList lists = MimeAppsLists();
    // Default Applications lists are tried in precedence order; an id that is not installed, is
    // hidden or has no Exec is passed over for the next.
    for (const QString& list : lists) {
        for (const QString& id : Associations(ReadGroup(list, u"Default Applications"), mimeType)) {
            if (usable(id)) return id;
        }
    }
    // No usable default: the most preferred added association not removed by a list of the
    // same or higher precedence, then the installed applications' cache.
    QSet<QString> removed;
    for (const QString& list : lists) {
        // Removals in a list are gathered before its additions are read, so a list can remove what
        // it adds itself.
        for (const QString& id : Associations(ReadGroup(list, u"Removed Associations"), mimeType))
            removed.insert(id);
        for (const QString& id : Associations(ReadGroup(list, u"Added Associations"), mimeType)) {
            if (removed.contains(id)) continue;
            if (usable(id)) return id;
        }
    }
    // The cache is checked against the removals of every list.
    for (const QString& dir : ApplicationDirs()) {
        for (const QString& id :
             Associations(ReadGroup(dir + QStringLiteral("/mimeinfo.cache"), u"MIME Cache"), mimeType)) {
            if (removed.contains(id)) continue;
            if (usable(id)) return id;
        }
    }
    return QString();
}

QList<DesktopAssociations::Application> DesktopAssociations::ApplicationsFor(const QString& mimeType)
{
    QList<Application> apps;
    QSet<QString> seen;
    for (const QString& dir : ApplicationDirs()) {
        // Only files directly in each folder are listed, by name; ids kept in vendor subfolders
        // are not.
        for (const QString& file :
             QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            // The first folder that has an id decides for it, shown or not.
            if (seen.contains(file)) continue;
            seen.insert(file);
            Application app;
            app.id = file;
            QString localName;
            bool usable = true, takes = false;
            for (const auto& entry : ReadGroup(dir + u'/' + file, u"Desktop Entry")) {
                // An entry is dropped when Hidden or NoDisplay is true or Type is not Application;
                // the first Exec and Name are kept, and the last MimeType line decides whether it
                // takes the type.
                if ((entry.first == u"Hidden" || entry.first == u"NoDisplay") && entry.second == u"true")
                    usable = false;
                else if (entry.first == u"Type" && entry.second != u"Application")
                    usable = false;
                else if (entry.first == u"Exec" && app.exec.isEmpty())
                    app.exec = entry.second;
                else if (entry.first == u"Name" && app.name.isEmpty())
                    app.name = entry.second;
                else if (entry.first == u"Name[ja]" && localName.isEmpty())
                    localName = entry.second;
                else if (entry.first == u"MimeType")
                    takes =
                        entry.second.split(u';', Qt::SkipEmptyParts).contains(mimeType, Qt::CaseInsensitive);
            }
            // The Japanese name, when given, replaces Name.
            if (!localName.isEmpty()) app.name = localName;
            if (usable && takes && !app.exec.isEmpty()) apps.append(app);
        }
    }
    return apps;
}

} // namespace platform
