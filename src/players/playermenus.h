// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "players/core/playerlist.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QFileDialog;
class QMenu;
class QWidget;
class fmPlayerOption;

// The player list of the main window and the three menus that mirror it: "プレーヤを指定して
// 再生" in the list's menu, "既定のプレーヤ" and "プレーヤの編集" in the tools menu, with
// "プレーヤの追加...".
class PlayerMenus final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayerMenus)

  public:
    // Where the window keeps the three menus. The list menu makes the items of its submenu
    // itself: playAs replaces them by these captions and gives the new items back.
    struct Menus
    {
        QMenu* defaultPlayers = nullptr; // mnuExec_PlayerSelect
        QMenu* editPlayers = nullptr;    // mnuTools_EditPlayer
        QAction* addPlayer = nullptr;    // mnuExec_PlayerAdd
        std::function<QList<QAction*>(const QStringList&)> playAs;
    };

    PlayerMenus(Menus menus, QWidget* window);
    ~PlayerMenus() override;

    PlayerList& List() { return m_list; }
    const PlayerList& List() const { return m_list; }

    // The list from and to AppPref; ReloadPlayers after the preferences window rewrote the
    // "Player" section. Each brings the menus in line with the list.
    void LoadPlayers();
    void SavePlayers();
    void ReloadPlayers();

    void mnuExec_PlayerAdd_Click();
    void mnuTools_EditPlayers_Click(int index);
    void mnuExec_DefPlayers_Click(int index);

    QList<QAction*> mnuExec_DefPlayers() const { return m_defPlayers; }
    QList<QAction*> mnuTools_EditPlayers() const { return m_editPlayers; }
    fmPlayerOption* PlayerOption();

    // The file dialog of "プレーヤの追加...", with a filter for programs without ".exe".
    static std::unique_ptr<QFileDialog> ProgramDialog(QWidget* parent);
    // The program chosen in the file dialog as a host path, "" when cancelled; tests replace it.
    std::function<QString()> chooseProgram;

  private:
    void ShowPlayers();
    void ShowChecks();
    QAction* ArrayItem(QMenu* menu, QList<QAction*>& items, const QString& name, int index);
    void EditEntry(int index);
    QString ChooseProgramDialog();

    PlayerList m_list;
    Menus m_menus;
    QList<QAction*> m_playAs;
    QWidget* m_window = nullptr;
    fmPlayerOption* m_option = nullptr;
    QList<QAction*> m_defPlayers;
    QList<QAction*> m_editPlayers;
};
