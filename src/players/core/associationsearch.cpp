// SPDX-License-Identifier: GPL-3.0-or-later
#include "players/core/associationsearch.h"

#include "players/core/playerlist.h"

AssociationSearch SearchAssociation(const QString& typedExt)
{
    AssociationSearch found;
    // "mp3" becomes ".mp3". An empty entry becomes ".", which the length check below rejects, so
    // no lookup is made and no message is shown.
    found.ext = typedExt.startsWith(u'.') ? typedExt : u'.' + typedExt;
    if (found.ext.size() < 2) return found;
    found.command = PlayerList::WithoutProgramQuotes(PlayerList::AssociatedCommand(found.ext));
    if (found.command.isEmpty())
        found.notFound = QStringLiteral("「") + found.ext +
                         QStringLiteral("」に関連付けられたコマンドは見つかりませんでした。");
    return found;
}
