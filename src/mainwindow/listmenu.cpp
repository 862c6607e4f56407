#include "mainwindow/listmenu.h"

ListMenu::ListMenu(QWidget* parent) : QMenu(parent) { setObjectName(QStringLiteral("mnuExec")); }
void ListMenu::SetPlayers(const QStringList&) {}
void ListMenu::SetExts(const QStringList&) {}
