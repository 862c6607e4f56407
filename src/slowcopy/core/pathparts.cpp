// SPDX-License-Identifier: GPL-3.0-or-later
#include "slowcopy/core/pathparts.h"

namespace {

qsizetype SeparatorAt(const QString& path)
{
    // Starting at size - 2 skips the final character; a path shorter than two characters, or with
    // no separator, gives -1, so both parts come back empty.
    for (qsizetype i = path.size() - 2; i >= 0; --i)
        if (path[i] == u'\\' || path[i] == u':') return i;
    return -1;
}

} // namespace

QString FileNamePart(const QString& path)
{
    const qsizetype at = SeparatorAt(path);
    return at < 0 ? QString() : path.mid(at + 1);
}

QString FolderPart(const QString& path)
{
    const qsizetype at = SeparatorAt(path);
    return at < 0 ? QString() : path.left(at);
}
