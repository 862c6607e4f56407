// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/extensionkeys.h"

#include "foundation/classpref3.h"
#include "foundation/helpers.h"

#include <algorithm>

// Collects "Exts(i)" for i from 2 up to one past the highest index stored below "ExtCount". For
// example, with ExtCount 10 and Exts(4) as the highest stored key, highest becomes 4 and last
// becomes min(9, 5) = 5, so four entries are read.
QStringList ExtraExtensions(const ClassPref3& pref)
{
    const QString setting = QStringLiteral("Setting");
    const qint32 n = WholeNumber(pref.GetSetting(setting, QStringLiteral("ExtCount"), 0));
    qint32 highest = 1;
    for (const QString& key : pref.Keys(setting)) {
        if (!key.startsWith(QStringLiteral("Exts("), Qt::CaseInsensitive) || !key.endsWith(u')')) continue;
        bool ok = false;
        // The text between "Exts(" and the closing ")"; a non-number there leaves ok false and the
        // key is ignored.
        const qint32 i = QStringView(key).mid(5, key.size() - 6).toInt(&ok);
        if (ok && i > highest && i < n) highest = i;
    }
    QStringList exts;
    // Widened so that n - 1 cannot overflow; with n at 2 or below, last falls under 2 and the list
    // is empty.
    const qint32 last = std::min<qint64>(qint64(n) - 1, qint64(highest) + 1);
    for (qint32 i = 2; i <= last; ++i)
        exts.append(pref.GetText(setting, QStringLiteral("Exts(%1)").arg(i), QString()));
    return exts;
}
