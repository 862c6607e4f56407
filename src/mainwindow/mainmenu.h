// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QAction;
class QMenu;
class QMenuBar;

// The main window's menu bar: every item by its name, caption and shortcut. Hidden menus
// (the context menus of the list and the trees) hang in the bar invisibly.
class MainMenu final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainMenu)

  public:
    MainMenu(QMenuBar* bar, QMenu* listMenu);

    QMenu* mnuFile = nullptr;
    QAction* mnuFile_Exit = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction* mnuEdit_Undo = nullptr;
    QAction* mnuEdit_Shrink = nullptr;
    QMenu* mnuView = nullptr;
    QAction* mnuView_TreeView = nullptr;
    QAction* mnuView_Font_Large = nullptr;
    QAction* mnuView_Font_Middle = nullptr;
    QAction* mnuView_Font_Small = nullptr;
    QAction* mnuView_Update = nullptr;
    QMenu* mnuTools = nullptr;
    QAction* mnuExec_PlayerAdd = nullptr;
    QMenu* mnuTools_EditPlayer = nullptr;  // holds mnuTools_EditPlayers(0...)
    QMenu* mnuExec_PlayerSelect = nullptr; // holds mnuExec_DefPlayers(0...)
    QAction* mnuTools_Setup = nullptr;
    QAction* mnuTools_Option = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelp_Topics = nullptr;
    QAction* mnuHelp_Version = nullptr;
    QMenu* mnuTree1 = nullptr;
    QMenu* mnuTree2 = nullptr;
    QMenu* mnuTree3 = nullptr;

  private:
    QAction* Item(QMenu* menu, const char* name, const QString& caption);
    QAction* Separator(QMenu* menu, const char* name);
    QMenu* Menu(QMenuBar* bar, const char* name, const QString& caption);
};
