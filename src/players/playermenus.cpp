// SPDX-License-Identifier: GPL-3.0-or-later
#include "players/playermenus.h"

#include "foundation/apppref.h"
#include "players/fmplayeroption.h"
#include "players/playerboxes.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QFileSystemModel>
#include <QMenu>
#include <QSortFilterProxyModel>

namespace {

// Programs of this system have no extension: this filter of the file dialog shows the
// folders and the files one may run.
class ProgramFilter final : public QSortFilterProxyModel
{
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void SetProgramsOnly(bool on)
    {
        m_programsOnly = on;
        // Rerunning the filter makes the open listing show or hide files at once.
        invalidateFilter();
    }

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // With the switch off, or a source that is not a file system model, every row passes.
        if (!m_programsOnly || !files) return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        // Folders stay visible so the user can still move between them.
        return info.isDir() || info.isExecutable();
    }

  private:
    bool m_programsOnly = false;
};

} // namespace

PlayerMenus::PlayerMenus(Menus menus, QWidget* window)
    : QObject(window), m_menus(std::move(menus)), m_window(window)
{
    // The designed item 0 of each array, until the list is loaded.
    ArrayItem(m_menus.defaultPlayers, m_defPlayers, QStringLiteral("mnuExec_DefPlayers"), 0)
        ->setText(QStringLiteral("(なし)"));
    ArrayItem(m_menus.editPlayers, m_editPlayers, QStringLiteral("mnuTools_EditPlayers"), 0)
        ->setText(QStringLiteral("(なし)"));
    // playAs builds the menu items from the names it is given. A placeholder stands in until
    // ShowPlayers passes the real names.
    m_playAs = m_menus.playAs({QStringLiteral("<なし>")});

    // The default chooser opens the program dialog. Setting the hook to nothing, or a hook
    // returning "", makes Add do nothing.
    chooseProgram = [this] { return ChooseProgramDialog(); };
    connect(m_menus.addPlayer, &QAction::triggered, this, &PlayerMenus::mnuExec_PlayerAdd_Click);
}

PlayerMenus::~PlayerMenus() = default;

fmPlayerOption* PlayerMenus::PlayerOption()
{
    // The dialog is made once, owned by the window, and reused by every edit.
    if (!m_option) m_option = new fmPlayerOption(m_window);
    return m_option;
}

void PlayerMenus::LoadPlayers()
{
    m_list.LoadPlayers(AppPref());
    ShowPlayers();
}

void PlayerMenus::SavePlayers()
{
    m_list.SavePlayers(AppPref());
}

void PlayerMenus::ReloadPlayers()
{
    // Reload keeps entry 0 and rereads the rest before the menus are rebuilt.
    m_list.ReloadPlayers(AppPref());
    ShowPlayers();
}

QAction* PlayerMenus::ArrayItem(QMenu* menu, QList<QAction*>& items, const QString& name, int index)
{
    // Items once made are kept and only hidden when the list shrinks.
    while (items.size() <= index) {
        const int i = int(items.size());
        QAction* action = menu->addAction(QString());
        action->setObjectName(QStringLiteral("%1(%2)").arg(name).arg(i));
        // The array is told apart by its address. Default-player items are checkable and set the
        // default, while the others open the editor.
        if (&items == &m_defPlayers) {
            action->setCheckable(true);
            connect(action, &QAction::triggered, this, [this, i] { mnuExec_DefPlayers_Click(i); });
        } else {
            connect(action, &QAction::triggered, this, [this, i] { mnuTools_EditPlayers_Click(i); });
        }
        items << action;
    }
    return items[index];
}

void PlayerMenus::ShowPlayers()
{
    QStringList names;
    for (const PlayerEntry& entry : m_list.Entries())
        names << entry.Name;
    // Both menus show the same names in the same order.
    for (auto* items : {&m_defPlayers, &m_editPlayers}) {
        QMenu* menu = items == &m_defPlayers ? m_menus.defaultPlayers : m_menus.editPlayers;
        const QString name = items == &m_defPlayers ? QStringLiteral("mnuExec_DefPlayers")
                                                    : QStringLiteral("mnuTools_EditPlayers");
        for (int i = 0; i < names.size(); ++i) {
            QAction* action = ArrayItem(menu, *items, name, i);
            action->setText(names[i]);
            action->setVisible(true);
            action->setEnabled(true);
        }
        // Items past the list are hidden, not deleted, so ArrayItem can show them again later.
        for (qsizetype i = names.size(); i < items->size(); ++i)
            (*items)[i]->setVisible(false);
    }
    // The play-as items are rebuilt on every call, so they are made checkable afresh before the
    // checks are set.
    m_playAs = m_menus.playAs(names);
    for (QAction* action : std::as_const(m_playAs))
        action->setCheckable(true);
    ShowChecks();
}

void PlayerMenus::ShowChecks()
{
    // The same default index is checked in both the default menu and the play-as menu.
    const int checked = m_list.DefaultIndex();
    for (int i = 0; i < m_defPlayers.size(); ++i)
        m_defPlayers[i]->setChecked(i == checked);
    for (int i = 0; i < m_playAs.size(); ++i)
        m_playAs[i]->setChecked(i == checked);
}

void PlayerMenus::EditEntry(int index)
{
    fmPlayerOption* option = PlayerOption();
    // A copy is edited, and the list changes only at SetEntry.
    PlayerEntry entry = m_list.Entry(index);
    option->TxPlayerOption->setText(entry.CommandLine);
    option->TxPlayerName->setText(entry.Name);
    // Entry 0's command line is the association's, looked up at every start.
    option->TxPlayerOption->setEnabled(index != 0);
    // exec blocks until the dialog is hidden. Its box texts are read afterwards.
    option->exec();
    entry.CommandLine = option->TxPlayerOption->text();
    entry.Name = option->TxPlayerName->text();
    // The shared dialog is re-enabled so that the next entry edited does not inherit the lock of
    // entry 0.
    option->TxPlayerOption->setEnabled(true);
    m_list.SetEntry(index, entry);
}

void PlayerMenus::mnuExec_PlayerAdd_Click()
{
    const QString host = chooseProgram ? chooseProgram() : QString();
    if (host.isEmpty()) return;
    const QFileInfo info(host);
    if (!info.exists()) return;
    PlayerEntry entry;
    // The program path is quoted even without blanks in it, and is a Windows path when the file
    // lies on a mapped drive.
    entry.CommandLine = u'"' + PlayerBoxes::ProgramPath(info.absoluteFilePath()) + u'"';
    entry.Name = info.fileName();
    // The entry is appended first so that EditEntry works on its real index.
    const int index = m_list.Append(entry);
    // There is no cancel: whatever the boxes hold when the dialog goes is the new player.
    EditEntry(index);
    ShowPlayers();
    // The new player is saved at once.
    SavePlayers();
}

void PlayerMenus::mnuTools_EditPlayers_Click(int index)
{
    if (index < 0 || index >= m_list.Count()) return;
    // This handler does not call SavePlayers. Only the menu texts are refreshed.
    EditEntry(index);
    ShowPlayers();
}

void PlayerMenus::mnuExec_DefPlayers_Click(int index)
{
    if (index < 0 || index >= m_list.Count()) return;
    m_list.SetDefaultIndex(index);
    ShowChecks();
    // A change of default is saved at once.
    SavePlayers();
}

std::unique_ptr<QFileDialog> PlayerMenus::ProgramDialog(QWidget* parent)
{
    // The same string is the shown filter and the value compared in useFilter, so the two must
    // stay equal.
    const QString programFilter = QStringLiteral("プログラム(*)");
    auto dialog = std::make_unique<QFileDialog>(
        parent, QStringLiteral("ファイルを再生するアプリケーションを選んでください。"));
    // The proxy model works only with the non-native dialog.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(
        {QStringLiteral("実行ファイル(*.exe)"), programFilter, QStringLiteral("すべて(*)")});
    auto* programs = new ProgramFilter(dialog.get());
    dialog->setProxyModel(programs);
    const auto useFilter = [programs, programFilter](const QString& f) {
        // Only the program filter hides files that cannot be run. The other two filters leave the
        // proxy passing everything.
        programs->SetProgramsOnly(f == programFilter);
    };
    connect(dialog.get(), &QFileDialog::filterSelected, programs, useFilter);
    // The dialog does not always report a change of its filter box; the box itself does.
    if (auto* box = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        connect(box, &QComboBox::currentTextChanged, programs, useFilter);
    return dialog;
}

QString PlayerMenus::ChooseProgramDialog()
{
    const auto dialog = ProgramDialog(m_window);
    // A cancel, or an accept with no file selected, gives "". Otherwise the first selected path is
    // returned.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return QString();
    return dialog->selectedFiles().first();
}
