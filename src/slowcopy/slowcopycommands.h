// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class Catalogue;
class FileRows;
class QAction;
class QMenu;
class QWidget;
class fmSlowCopy;

// The slow move and copy commands of the file list's menu: the destination submenus, the
// immediate rename of a move within one drive, and the queue window for everything else.
class SlowCopyCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SlowCopyCommands)

  public:
    // move and copy: the list menu's submenus of destinations. The window is the owner of the
    // queue window, the folder picker and the notices.
    SlowCopyCommands(QWidget* window, Catalogue& catalogue, FileRows& list, QMenu* move, QMenu* copy);

    // Before every opening of the list's menu, by mouse or keyboard.
    void FillDestinationMenus();
    void MoveOrCopySelected(const QString& destination, bool isMove);
    // "その他のフォルダ...": the folder picker, then the command.
    void ChooseAnyFolder(bool isMove);
    // Clears the queued mark of a file that left the queue.
    void ResetffMovinQue(const QString& fileName, const QString& folder);

    // The queue window while it exists, else nullptr.
    fmSlowCopy* SlowCopyWindow() const;
    // For closing: whether a file is being copied, and stopping it.
    bool Copying() const;
    void CancelCopy();

    QAction* mnuExec_MoveToAny = nullptr;
    QAction* mnuExec_CopyToAny = nullptr;
    QAction* mnuExec_MoveTo2 = nullptr; // "(なし)"
    QList<QAction*> mnuExec_MoveTo;
    QList<QAction*> mnuExec_CopyTo;

  private:
    struct MoveTarget
    {
        int tag;
        QString from;
        QString folder;
        QString name;
        bool moving;
    };
    struct MoveOutcome
    {
        bool sameFolder = false;
        bool sameFile = false;
        int error = 0;
    };
    // Each file's drive is asked in turn; the window goes on meanwhile.
    void MoveNext(const std::shared_ptr<QList<MoveTarget>>& targets, const QString& destination, bool isMove);
    void Moved(const MoveTarget& t, const QString& destination, bool isMove, bool renameHere,
               const std::optional<MoveOutcome>& done);
    void BuildMenus();
    QAction* AddDestination(QMenu* menu, QAction* before, const QString& name, int index, bool isMove);
    fmSlowCopy& LoadWindow();
    // Writes the catalogue into the data file now, or once a running refresh has ended.
    void SaveCatalogue();

    QWidget* m_owner;
    Catalogue& m_catalogue;
    FileRows& m_list;
    QMenu* m_move;
    QMenu* m_copy;
    QAction* m_moveSeparator2 = nullptr;
    QPointer<fmSlowCopy> m_window;
};
