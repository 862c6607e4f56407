// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/listmenu.h"

#include <QAction>

namespace {

// The object name is the member's own name, for example "mnuExec_Play", so an item can be found by
// name.
QAction* AddItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromUtf8(name));
    return action;
}

// Both the submenu and its menuAction carry the same name, so a lookup by that name finds the menu
// and the action alike.
QMenu* AddSubmenu(QMenu* menu, const char* name, const QString& caption)
{
    QMenu* sub = menu->addMenu(caption);
    sub->setObjectName(QString::fromUtf8(name));
    sub->menuAction()->setObjectName(QString::fromUtf8(name));
    return sub;
}

// Separators are named too, so every entry of the menu has an object name.
void AddSeparator(QMenu* menu, const char* name)
{
    menu->addSeparator()->setObjectName(QString::fromUtf8(name));
}

} // namespace

// The title "Exec" is what shows where the menu is hung in a menu bar.
ListMenu::ListMenu(QWidget* parent) : QMenu(QStringLiteral("Exec"), parent)
{
    setObjectName(QStringLiteral("mnuExec"));

    mnuExec_Play = AddItem(this, "mnuExec_Play", QStringLiteral("再生"));
    QFont bold = mnuExec_Play->font();
    bold.setBold(true);
    mnuExec_Play->setFont(bold);
    // Play is both drawn bold by its font and made the menu's default action.
    setDefaultAction(mnuExec_Play);
    mnuExec_PlayAs = AddSubmenu(this, "mnuExec_PlayAs", QStringLiteral("プレーヤを指定して再生"));
    AddSeparator(this, "mnuExec_l1");
    mnuExec_StatusChange = AddSubmenu(this, "mnuExec_StatusChange", QStringLiteral("ステータス"));
    // fromUtf8 in the helpers is needed here, since these object names hold Japanese text.
    mnuExec_Status_未再生 = AddItem(mnuExec_StatusChange, "mnuExec_Status_未再生", QStringLiteral("未再生"));
    mnuExec_Status_再生済み =
        AddItem(mnuExec_StatusChange, "mnuExec_Status_再生済み", QStringLiteral("再生済み"));
    AddSeparator(this, "mnuExec_s2");
    mnuExec_Edit = AddItem(this, "mnuExec_Edit", QStringLiteral("情報の編集..."));
    mnuExec_ReSearch = AddItem(this, "mnuExec_ReSearch", QStringLiteral("情報検査"));
    AddSeparator(this, "mnuExec_l2");
    mnuExec_OpenFolder = AddItem(this, "mnuExec_OpenFolder", QStringLiteral("フォルダを開く"));
    mnuExec_OpenFolderEx = AddItem(this, "mnuExec_OpenFolderEx", QStringLiteral("エクスプローラで開く"));
    AddSeparator(this, "mnuExec_5");
    // Move and Copy are left empty by the constructor; only their submenus are created.
    mnuExec_Move = AddSubmenu(this, "mnuExec_Move", QStringLiteral("ファイルをゆっくり移動する"));
    mnuExec_Copy = AddSubmenu(this, "mnuExec_Copy", QStringLiteral("ファイルをゆっくりコピーする"));
    mnuExec_Shrink = AddItem(this, "mnuExec_Shrink", QStringLiteral("圧縮..."));
    AddSeparator(this, "mnuExec_l5");
    mnuExec_Rename = AddItem(this, "mnuExec_Rename", QStringLiteral("ファイル名の編集"));
    mnuExec_ModExt = AddSubmenu(this, "mnuExec_ModExt", QStringLiteral("拡張子の変更"));
    AddSeparator(this, "mnuExec_l4");
    mnuExec_Delete = AddItem(this, "mnuExec_Delete", QStringLiteral("削除.."));
    AddSeparator(this, "mnuExec_l3");
    mnuExec_Property = AddItem(this, "mnuExec_Property", QStringLiteral("プロパティ"));

    // Only plain items are wired here; the array items of PlayAs and ModExt get their connections
    // in SetPlayers and SetExts.
    connect(mnuExec_Play, &QAction::triggered, this, &ListMenu::PlayClicked);
    // Each status item reports its own caption, so one signal covers both choices.
    connect(mnuExec_Status_未再生, &QAction::triggered, this,
            [this] { emit StatusClicked(QStringLiteral("未再生")); });
    connect(mnuExec_Status_再生済み, &QAction::triggered, this,
            [this] { emit StatusClicked(QStringLiteral("再生済み")); });
    connect(mnuExec_Edit, &QAction::triggered, this, &ListMenu::EditClicked);
    connect(mnuExec_ReSearch, &QAction::triggered, this, &ListMenu::ReSearchClicked);
    connect(mnuExec_OpenFolder, &QAction::triggered, this, &ListMenu::OpenFolderClicked);
    connect(mnuExec_OpenFolderEx, &QAction::triggered, this, &ListMenu::OpenFolderExClicked);
    connect(mnuExec_Rename, &QAction::triggered, this, &ListMenu::RenameClicked);
    connect(mnuExec_Delete, &QAction::triggered, this, &ListMenu::DeleteClicked);
    connect(mnuExec_Shrink, &QAction::triggered, this, &ListMenu::ShrinkClicked);
    connect(mnuExec_Property, &QAction::triggered, this, &ListMenu::PropertyClicked);
}

namespace {

// Old actions are removed from the menu at once but deleted by deleteLater, so destruction waits
// for the event loop; their connections go with them.
void FillArray(QMenu* menu, QList<QAction*>& items, const QString& name, const QStringList& captions)
{
    for (QAction* action : std::as_const(items)) {
        menu->removeAction(action);
        action->deleteLater();
    }
    items.clear();
    for (int i = 0; i < captions.size(); ++i) {
        QAction* action = menu->addAction(captions[i]);
        // With the name "mnuExec_Players" and two captions the names are "mnuExec_Players(0)" and
        // "mnuExec_Players(1)".
        action->setObjectName(QStringLiteral("%1(%2)").arg(name).arg(i));
        items << action;
    }
}

} // namespace

void ListMenu::SetPlayers(const QStringList& captions)
{
    // An empty caption list leaves the submenu empty and emits nothing.
    FillArray(mnuExec_PlayAs, m_players, QStringLiteral("mnuExec_Players"), captions);
    for (int i = 0; i < m_players.size(); ++i)
        connect(m_players[i], &QAction::triggered, this, [this, i] { emit PlayerClicked(i); });
}

void ListMenu::SetExts(const QStringList& captions)
{
    FillArray(mnuExec_ModExt, m_exts, QStringLiteral("mnuExec_Exts"), captions);
    for (int i = 0; i < m_exts.size(); ++i)
        connect(m_exts[i], &QAction::triggered, this, [this, i] { emit ExtClicked(i); });
}
