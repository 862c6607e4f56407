// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class FavouritesTree;
class PlayerMenus;
class QWidget;
class fmPref;

// 環境設定 of the tools menu: the preferences window, and what the main window redoes after OK.
class OptionsCommand final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionsCommand)

  public:
    // tabClick: the window's tab step for its current tab.
    OptionsCommand(QWidget* window, PlayerMenus* players, FavouritesTree* favourites,
                   std::function<void()> tabClick);

    void mnuTools_Option_Click();
    // Loaded at its first use and again after its close box unloaded it.
    fmPref* Pref();

  private:
    QWidget* m_window;
    PlayerMenus* m_players;
    FavouritesTree* m_favourites;
    std::function<void()> m_tabClick;
    QPointer<fmPref> m_pref;
};
