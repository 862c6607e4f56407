// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/setuphint.h"

#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <QDir>
#include <QStringList>

QString SetupHint::Prefix()
{
    return QStringLiteral("要設定: ");
}

SetupHint::Hint SetupHint::Compute()
{
    QStringList brief;
    QStringList steps;
    const QDir registry(platform::RegistryFolder());
    // Only a readable file ending in .reg counts; a folder holding just unreadable exports still
    // leaves the export among what is lacking.
    if (registry.entryList({QStringLiteral("*.reg")}, QDir::Files | QDir::Readable).isEmpty()) {
        brief << QStringLiteral("Registry の *.reg");
        steps << QStringLiteral("%1 にキャプチャソフトのレジストリ書き出し (*.reg) を置いてください。")
                     .arg(QDir::toNativeSeparators(registry.absolutePath()));
    }
    QStringList drives;
    // A recording folder named in the set-up window stands in for the export.
    if (!brief.isEmpty() && !AppPref().Keys(QStringLiteral("MTVFolders")).isEmpty()) {
        brief.clear();
        steps.clear();
    }
    // The Drives section's keys land in drives; with none at all, a second item and step are
    // added.
    AppPref().GetSectionKeys(QStringLiteral("Drives"), drives);
    if (drives.isEmpty()) {
        brief << QStringLiteral("[Drives]");
        steps << QStringLiteral(
                     "%1 の [Drives] に録画のドライブの行 (例 D:=/mnt/recorder) を書いてください。")
                     .arg(QDir::toNativeSeparators(platform::ProgramFolderHost() +
                                                   QStringLiteral("/Tolmaris.ini")));
    }
    // Nothing lacking gives an empty Hint. Otherwise brief joins the items after Prefix, and full
    // holds a heading line and then one line per step.
    if (brief.isEmpty()) return {};
    return {Prefix() + brief.join(QStringLiteral(" と ")),
            QStringLiteral("録画の場所が分かりません。\n") + steps.join(u'\n')};
}
