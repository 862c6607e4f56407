// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace platform {
namespace {

// /proc/self/mounts writes blanks, tabs, newlines and backslashes of a path as octal escapes.
QString UnescapeMountField(const QByteArray& field)
{
    // Each escape is a backslash and exactly three octal digits, so "My\040Share" gives "My Share"
    // (040 octal is 32, a blank); a backslash with fewer than three characters after it, or
    // followed by anything that is not three octal digits, is copied as it is.
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    // The bytes are unescaped first and only then decoded by the local file-name encoding, so a
    // name in several bytes per character is decoded whole.
    return QFile::decodeName(out);
}

// GVfs names its mount "smb-share:domain=D,server=S,share=R,user=U", each value percent-escaped.
ShareName GvfsShare(const QString& name)
{
    static const QString prefix = QStringLiteral("smb-share:");
    ShareName found;
    // Any other name gives an empty ShareName, whose IsShare is false.
    if (!name.startsWith(prefix)) return found;
    for (const QStringView field : QStringView(name).mid(prefix.size()).split(u',')) {
        const qsizetype eq = field.indexOf(u'=');
        if (eq < 0) continue;
        // Percent escapes are undone on the UTF-8 bytes, so "share=My%20Files" gives "My Files".
        const QString value = QUrl::fromPercentEncoding(field.mid(eq + 1).toUtf8());
        if (field.left(eq) == u"server")
            found.server = value;
        else if (field.left(eq) == u"share")
            found.share = value;
    }
    // A share with no server is not taken as a share: clearing it makes IsShare false.
    if (found.server.isEmpty()) found.share.clear();
    return found;
}

} // namespace

QList<Mount> ParseMounts(const QByteArray& procMounts)
{
    QList<Mount> mounts;
    for (const QByteArray& line : procMounts.split('\n')) {
        // simplified folds runs of whitespace, so the fields are device, mount point and type; the
        // empty piece after the last newline has fewer than three fields and is skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3) continue;
        mounts.append({UnescapeMountField(fields[1]), QString::fromLatin1(fields[2])});
    }
    return mounts;
}

QByteArray ReadMountTable()
{
    QFile table(QStringLiteral("/proc/self/mounts"));
    // An unreadable table gives no bytes, which ParseMounts turns into no mounts.
    return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}

ShareName ShareOfFolder(const QString& hostFolder, const QList<Mount>& mounts)
{
    const QString folder = QDir::cleanPath(hostFolder);
    ShareName found = GvfsShare(QFileInfo(folder).fileName());
    if (found.IsShare()) return found;
    // Only MOUNT/SERVER/SHARE: MOUNT/WORKGROUP/SERVER/SHARE would read the same as a folder of a
    // share, MOUNT/SERVER/SHARE/FOLDER.
    const QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    // "/mnt/net/SRV/DOCS" splits into mnt, net, SRV, DOCS and gives mount "/mnt/net"; an smbnetfs
    // mount there yields share DOCS on server SRV.
    if (parts.size() < 3) return found;
    const QString mount = u'/' + parts.mid(0, parts.size() - 2).join(u'/');
    for (const Mount& m : mounts) {
        if (m.type == SmbnetfsType && QDir::cleanPath(m.point) == mount)
            return {parts.last(), parts[parts.size() - 2]};
    }
    return found;
}

} // namespace platform
