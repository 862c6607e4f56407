// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMenu>

class QAction;

// mnuExec: the context menu of the file list. Commands of other windows are only signalled.
class ListMenu final : public QMenu
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListMenu)

  public:
    explicit ListMenu(QWidget* parent = nullptr);

    QAction* mnuExec_Play = nullptr;
    QMenu* mnuExec_PlayAs = nullptr; // holds mnuExec_Players(0...)
    QMenu* mnuExec_StatusChange = nullptr;
    QAction* mnuExec_Status_未再生 = nullptr;
    QAction* mnuExec_Status_再生済み = nullptr;
    QAction* mnuExec_Edit = nullptr;
    QAction* mnuExec_ReSearch = nullptr;
    QAction* mnuExec_OpenFolder = nullptr;
    QAction* mnuExec_OpenFolderEx = nullptr;
    QMenu* mnuExec_Move = nullptr; // destinations, rebuilt before each opening
    QMenu* mnuExec_Copy = nullptr;
    QAction* mnuExec_Shrink = nullptr;
    QAction* mnuExec_Rename = nullptr;
    QMenu* mnuExec_ModExt = nullptr; // holds mnuExec_Exts(0...)
    QAction* mnuExec_Delete = nullptr;
    QAction* mnuExec_Property = nullptr;

    // The array items of the two submenus, replaced as a whole; each click reports its index.
    void SetPlayers(const QStringList& captions);
    void SetExts(const QStringList& captions);
    QList<QAction*> mnuExec_Players() const { return m_players; }
    QList<QAction*> mnuExec_Exts() const { return m_exts; }

  signals:
    void PlayClicked();
    void PlayerClicked(int index);
    void StatusClicked(const QString& status);
    void EditClicked();
    void ReSearchClicked();
    void OpenFolderClicked();
    void OpenFolderExClicked();
    void RenameClicked();
    void ExtClicked(int index);
    void DeleteClicked();
    void ShrinkClicked();
    void PropertyClicked();

  private:
    QList<QAction*> m_players;
    QList<QAction*> m_exts;
};
