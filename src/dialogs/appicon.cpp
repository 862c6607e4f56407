// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/appicon.h"

// Registers the bundled image at eight square sizes, so Qt picks the nearest size for each use.
QIcon AppIcon::Icon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/tolmaris.png").arg(size), QSize(size, size));
    return icon;
}
