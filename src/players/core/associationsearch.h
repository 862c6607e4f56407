// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// "検索する" of the player windows: the typed extension gets its leading ".", and the
// association's command line is looked up without the program's quotes.
struct AssociationSearch
{
    QString ext;      // what the extension box shows afterwards
    QString command;  // "" when nothing was found or the extension is too short
    QString notFound; // the message to show, when there is one
};
AssociationSearch SearchAssociation(const QString& typedExt);
