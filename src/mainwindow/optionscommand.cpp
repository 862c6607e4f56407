// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/optionscommand.h"

#include "dialogs/fmpref.h"
#include "foundation/module1.h"
#include "players/playermenus.h"
#include "trees/favouritestree.h"

OptionsCommand::OptionsCommand(QWidget* window, PlayerMenus* players, FavouritesTree* favourites,
                               std::function<void()> tabClick)
    : QObject(window), m_window(window), m_players(players), m_favourites(favourites),
      m_tabClick(std::move(tabClick))
{
    setObjectName(QStringLiteral("OptionsCommand"));
}

fmPref* OptionsCommand::Pref()
{
    if (!m_pref) m_pref = new fmPref(m_window);
    return m_pref;
}

void OptionsCommand::mnuTools_Option_Click()
{
    fmPref* pref = Pref();
    pref->Start();
    pref->exec();
    if (!m_pref || m_pref->PushedButtonCaption != u"OK") return;
    if (m_players) m_players->ReloadPlayers();
    // The favourites are not rebuilt by the tab step; they follow the full-path option here.
    m_favourites->SetFullPathMode(Module1::FullPathMode == 1);
    // As if the tab had just been chosen: its tree is built again with the new folders and names.
    m_tabClick();
}
