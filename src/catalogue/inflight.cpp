// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/inflight.h"

#include <QDir>
#include <QFile>

#include "platform/paths.h"

namespace InFlight {

namespace {

// Read takes at most 1 MiB of the file; any lines past that are not seen.
constexpr qint64 MaxFileBytes = 1 << 20;

// A file that cannot be opened gives an empty list. Lines are trimmed and split on tabs; only
// "rename", from, to with both names non-empty are kept, and duplicates are dropped.
QList<Rename> Read()
{
    QList<Rename> renames;
    QFile file(FilePath());
    if (!file.open(QIODevice::ReadOnly)) return renames;
    const QByteArray bytes = file.read(MaxFileBytes);
    for (const QByteArray& line : bytes.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (fields.size() != 3 || fields.at(0) != "rename") continue;
        Rename r{QString::fromUtf8(fields.at(1)), QString::fromUtf8(fields.at(2))};
        if (!r.from.isEmpty() && !r.to.isEmpty() && !renames.contains(r)) renames.append(r);
    }
    return renames;
}

bool Write(const QList<Rename>& renames)
{
    // An empty list deletes the file instead of writing it; this counts as success when the file
    // is removed or was not there.
    if (renames.isEmpty()) return QFile::remove(FilePath()) || !QFile::exists(FilePath());
    QByteArray bytes;
    for (const Rename& r : renames)
        bytes += "rename\t" + r.from.toUtf8() + '\t' + r.to.toUtf8() + '\n';
    // Written in place and not synced: it has to outlast the program, not the machine, and a
    // line cut short is skipped when read.
    QFile file(FilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

QString FilePath()
{
    return QDir(platform::ProgramFolderHost()).filePath(QStringLiteral("TolmarisInFlight.txt"));
}

// Read, add if absent, then rewrite the whole file; the result is whether the write succeeded.
bool Add(const Rename& rename)
{
    QList<Rename> renames = Read();
    if (!renames.contains(rename)) renames.append(rename);
    return Write(renames);
}

void Remove(const Rename& rename)
{
    QList<Rename> renames = Read();
    // The file is rewritten only when an entry was removed. Removing the last entry deletes the
    // file.
    if (renames.removeAll(rename) > 0) Write(renames);
}

QList<Rename> Pending()
{
    return Read();
}

} // namespace InFlight
