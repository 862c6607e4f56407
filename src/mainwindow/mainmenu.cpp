// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/mainmenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

// Parented to the bar, the object is deleted with it; the menus appear in the bar in the order
// they are added here.
MainMenu::MainMenu(QMenuBar* bar, QMenu* listMenu) : QObject(bar)
{
    mnuFile = Menu(bar, "mnuFile", QStringLiteral("ファイル(&F)"));
    mnuFile_Exit = Item(mnuFile, "mnuFile_Exit", QStringLiteral("終了(&X)"));
    mnuFile_Exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    mnuEdit = Menu(bar, "mnuEdit", QStringLiteral("編集(&E)"));
    mnuEdit_Undo = Item(mnuEdit, "mnuEdit_Undo", QStringLiteral("元に戻す(&U)"));
    // Undo starts disabled, and nothing here enables it.
    mnuEdit_Undo->setEnabled(false);
    mnuEdit_Shrink = Item(mnuEdit, "mnuEdit_Shrink", QStringLiteral("圧縮..."));

    mnuView = Menu(bar, "mnuView", QStringLiteral("表示(&V)"));
    mnuView_TreeView = Item(mnuView, "mnuView_TreeView", QStringLiteral("ツリー表示"));
    mnuView_TreeView->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    mnuView_TreeView->setCheckable(true);
    Separator(mnuView, "mnuView_1");
    mnuView_Font_Large = Item(mnuView, "mnuView_Font_Large", QStringLiteral("フォント大"));
    mnuView_Font_Large->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F9));
    mnuView_Font_Middle = Item(mnuView, "mnuView_Font_Middle", QStringLiteral("フォント中"));
    mnuView_Font_Middle->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8));
    mnuView_Font_Small = Item(mnuView, "mnuView_Font_Small", QStringLiteral("フォント小"));
    mnuView_Font_Small->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F7));
    // The font items are checkable but not in a QActionGroup, so nothing here keeps only one
    // checked; Small starts checked.
    for (QAction* a : {mnuView_Font_Large, mnuView_Font_Middle, mnuView_Font_Small})
        a->setCheckable(true);
    mnuView_Font_Small->setChecked(true);
    Separator(mnuView, "mnuView_9");
    mnuView_Update = Item(mnuView, "mnuView_Update", QStringLiteral("最新の情報に更新(&R)"));
    mnuView_Update->setShortcut(QKeySequence(Qt::Key_F5));

    mnuTools = Menu(bar, "mnuTools", QStringLiteral("ツール(&T)"));
    mnuExec_PlayerAdd = Item(mnuTools, "mnuExec_PlayerAdd", QStringLiteral("プレーヤの追加..."));
    // These submenus are built by hand with the same double naming as Menu(), but inside a menu
    // rather than the bar.
    mnuTools_EditPlayer = mnuTools->addMenu(QStringLiteral("プレーヤの編集"));
    mnuTools_EditPlayer->setObjectName(QStringLiteral("mnuTools_EditPlayer"));
    mnuTools_EditPlayer->menuAction()->setObjectName(QStringLiteral("mnuTools_EditPlayer"));
    mnuExec_PlayerSelect = mnuTools->addMenu(QStringLiteral("既定のプレーヤ"));
    mnuExec_PlayerSelect->setObjectName(QStringLiteral("mnuExec_PlayerSelect"));
    mnuExec_PlayerSelect->menuAction()->setObjectName(QStringLiteral("mnuExec_PlayerSelect"));
    Separator(mnuTools, "mnuTools_1");
    mnuTools_Setup = Item(mnuTools, "mnuTools_Setup", QStringLiteral("初期設定(&S)..."));
    mnuTools_Option = Item(mnuTools, "mnuTools_Option", QStringLiteral("環境設定"));

    mnuHelp = Menu(bar, "mnuHelp", QStringLiteral("ヘルプ(&H)"));
    mnuHelp_Topics = Item(mnuHelp, "mnuHelp_Topics", QStringLiteral("トピックの検索(&H)..."));
    // Topics starts disabled, like Undo.
    mnuHelp_Topics->setEnabled(false);
    Separator(mnuHelp, "mnuHelp_p1");
    mnuHelp_Version = Item(mnuHelp, "mnuHelp_Version", QStringLiteral("バージョン情報(&A)..."));

    // Context menus live in the bar, never shown there.
    if (listMenu) {
        // The list menu's title is set here too, overriding whatever it had.
        listMenu->setTitle(QStringLiteral("Exec"));
        // addMenu returns the menu's action in the bar; hiding that action removes the entry from
        // the bar while the menu itself can still pop up elsewhere. A null listMenu is skipped.
        bar->addMenu(listMenu)->setVisible(false);
    }
    mnuTree1 = Menu(bar, "mnuTree1", QStringLiteral("Tree1"));
    mnuTree2 = Menu(bar, "mnuTree2", QStringLiteral("Tree2"));
    mnuTree3 = Menu(bar, "mnuTree3", QStringLiteral("Tree3"));
    // The three tree menus are empty here and hidden in the bar the same way.
    for (QMenu* m : {mnuTree1, mnuTree2, mnuTree3})
        m->menuAction()->setVisible(false);
}

// fromLatin1 suits these names because all of them here are ASCII.
QMenu* MainMenu::Menu(QMenuBar* bar, const char* name, const QString& caption)
{
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

QAction* MainMenu::Item(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// The separator's action is returned, so a caller could still reach it by pointer.
QAction* MainMenu::Separator(QMenu* menu, const char* name)
{
    QAction* action = menu->addSeparator();
    action->setObjectName(QString::fromLatin1(name));
    return action;
}
