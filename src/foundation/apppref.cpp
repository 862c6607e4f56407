// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/apppref.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include "foundation/classpref3.h"
#include "platform/paths.h"

ClassPref3& AppPref()
{
    // A function-local static, built on the first call and shared by every caller until the
    // process ends.
    static ClassPref3 pref;
    return pref;
}

void ApplyDriveMap()
{
    const ClassPref3& pref = AppPref();
    QStringList drives;
    QList<QPair<QString, QString>> map;
    if (pref.GetSectionKeys(QStringLiteral("Drives"), drives) > 0) {
        for (const QString& drive : drives)
            map.append({drive, pref.GetText(QStringLiteral("Drives"), drive)});
    }
    // With no keys an empty map is still passed, so a removed section also empties the platform's
    // map.
    platform::SetDriveMap(map);
}
