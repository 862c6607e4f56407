// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/filecommands.h"

#include "catalogue/catalogue.h"
#include "catalogue/celltexts.h"
#include "catalogue/filerename.h"
#include "dialogs/commsg.h"
#include "dialogs/fmedit.h"
#include "foundation/apppref.h"
#include "foundation/filesize.h"
#include "foundation/helpers.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/listmenu.h"
#include "mainwindow/renamedelegate.h"
#include "platform/diskcalls.h"
#include "platform/desktop.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "ui/busyrows.h"

#include <QAction>
#include <QLineEdit>

#include <cerrno>

FileCommands::FileCommands(QWidget* window, Catalogue& catalogue, FileListView& list)
    : QObject(window), m_window(window), m_catalogue(catalogue), m_list(list)
{
    setObjectName(QStringLiteral("FileCommands"));
    ShowMsg = [](const QString& text, qint32 type) { return comMsg::ShowMsg(text, type); };

    ListMenu* menu = m_list.Menu();
    connect(menu, &ListMenu::RenameClicked, this, &FileCommands::mnuExec_Rename_Click);
    connect(menu, &ListMenu::ExtClicked, this, &FileCommands::mnuExec_Exts_Click);
    connect(menu, &ListMenu::OpenFolderClicked, this, &FileCommands::mnuExec_OpenFolder_Click);
    connect(menu, &ListMenu::OpenFolderExClicked, this, &FileCommands::mnuExec_OpenFolderEx_Click);
    connect(menu, &ListMenu::PropertyClicked, this, &FileCommands::mnuExec_Property_Click);
    connect(menu, &ListMenu::EditClicked, this, &FileCommands::mnuExec_Edit_Click);
    // After the editor has closed, so that a message cannot end the edit a second time.
    connect(m_list.LabelEdit(), &RenameDelegate::AfterLabelEdit, this,
            &FileCommands::ListView1_AfterLabelEdit, Qt::QueuedConnection);
}

FileCommands::~FileCommands() = default;

void FileCommands::BuildExtMenu()
{
    m_extCaptions = FileRename::ExtensionMenuCaptions(AppPref());
    m_list.Menu()->SetExts(m_extCaptions);
}

VideoRec* FileCommands::RecordOf(int tag, const QString& folder, const QString& fileName)
{
    RecList& list = m_catalogue.ffList();
    const auto same = [&](const VideoRec& r) {
        return IsSamePath(r.Folder, folder) && r.FileName.compare(fileName, Qt::CaseInsensitive) == 0;
    };
    if (tag >= 0 && tag < list.Count() && same(list.Items[tag])) return &list.Items[tag];
    for (VideoRec& r : list.Items)
        if (!r.Missing && !r.Forgotten && same(r)) return &r;
    return nullptr;
}

void FileCommands::Gone(int tag)
{
    RecList& list = m_catalogue.ffList();
    if (tag < 0 || tag >= list.Count()) return;
    list.Items[tag].Missing = true;
    m_list.RemoveRowOfTag(tag);
    m_list.Settle();
}

QString FileCommands::HostPathOfTag(int tag) const
{
    const RecList& list = m_catalogue.ffList();
    if (tag < 0 || tag >= list.Count()) return {};
    const VideoRec& r = list.Items[tag];
    const QString path = JoinPath(r.Folder, r.FileName);
    const BusyRows busy(m_list, {tag});
    // Nothing to show of a file on a drive that does not answer.
    return platform::OnDisk(path, [path] { return platform::ToHost(path); }).value_or(QString());
}

// ---- rename ---------------------------------------------------------------------------------

bool FileCommands::RenameVideoFile(int tag, const QString& name)
{
    FileRename::Result result;
    {
        const BusyRows busy(m_list, {tag});
        result = FileRename::RenameVideoFile(m_catalogue, tag, name);
    }
    // Once the disk has the new name the row shows it, whatever failed after.
    if (result.renamed && result.tag >= 0) {
        m_list.SetCellOfTag(result.tag, 0, name);
        m_list.Settle();
    }
    if (result.gone && result.tag >= 0) Gone(result.tag);
    if (!result.error.isEmpty()) ShowMsg(result.error, 16);
    return result.renamed;
}

void FileCommands::mnuExec_Rename_Click()
{
    m_list.StartLabelEdit();
}

void FileCommands::ListView1_AfterLabelEdit(int tag, const QString& text, const QString& path)
{
    if (!path.isEmpty()) tag = m_catalogue.TagOfPath(tag, path);
    const RecList& list = m_catalogue.ffList();
    if (tag < 0 || tag >= list.Count()) return;
    const QString oldName = list.Items[tag].FileName;
    if (text == oldName) return;
    if (text.isEmpty()) {
        ShowMsg(FileRename::Refusal(text), 16);
        return;
    }
    RenameVideoFile(tag, FileRename::EditedName(oldName, text));
}

void FileCommands::mnuExec_Exts_Click(int index)
{
    const int tag = m_list.CurrentTag();
    const RecList& list = m_catalogue.ffList();
    if (tag < 0 || tag >= list.Count() || index < 0 || index >= m_extCaptions.size()) return;
    // An item read from an empty key changes nothing.
    if (m_extCaptions[index].isEmpty()) return;
    RenameVideoFile(tag, FileRename::WithExtension(list.Items[tag].FileName, m_extCaptions[index]));
}

// ---- delete ---------------------------------------------------------------------------------

QString FileCommands::DeleteFailure(const QString& folder, const QString& fileName, int error)
{
    const QString path = JoinPath(folder, fileName);
    switch (error) {
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("ファイルは使用中です。削除できません。");
    case EACCES:
    case EPERM:
        // Removing a name is a change of its folder, whatever the file's own permissions.
        return path + QStringLiteral(" を削除できません。\nフォルダ ") + folder +
               QStringLiteral(" への書き込みが許可されていません。");
    default:
        return path + QStringLiteral(" を削除できません。\n") + platform::ErrorText(error);
    }
}

void FileCommands::mnuExec_Delete_Click()
{
    struct Target
    {
        int tag;
        QString folder;
        QString fileName;
    };
    // The rows of the moment the command was given, whatever a refresh does while it asks.
    QList<Target> targets;
    {
        const RecList& list = m_catalogue.ffList();
        for (const int tag : m_list.SelectedTags())
            if (tag >= 0 && tag < list.Count())
                targets.append({tag, list.Items[tag].Folder, list.Items[tag].FileName});
    }
    if (ShowMsg(QStringLiteral("本当に削除しますか？"), 33) != 1) return;

    for (const Target& t : std::as_const(targets)) {
        VideoRec* rec = RecordOf(t.tag, t.folder, t.fileName);
        if (rec && rec->Moving) {
            ShowMsg(QStringLiteral("移動中のファイル") + t.fileName + QStringLiteral("は削除できません。"),
                    16);
            continue;
        }
        const QString path = JoinPath(t.folder, t.fileName);
        std::optional<int> answered;
        {
            const BusyRows busy(m_list, {rec ? int(rec - m_catalogue.ffList().Items.data()) : -1});
            answered = platform::OnDisk(path, [path] { return platform::DeleteFile(path); });
        }
        if (!answered) {
            ShowMsg(FileRename::NotAnswering(path), 0);
            return;
        }
        const int error = *answered;
        // A file already gone is what was asked for.
        if (error != 0 && error != ENOENT) {
            ShowMsg(DeleteFailure(t.folder, t.fileName, error), 0);
            return;
        }
        // The refresh below lists the recording folders only and keeps a record whose file
        // has another spelling of its name; the row of a file that is gone goes here.
        rec = RecordOf(t.tag, t.folder, t.fileName);
        if (rec) Gone(int(rec - m_catalogue.ffList().Items.data()));
    }
    m_catalogue.UpdateAll(false);
}

// ---- the file manager -----------------------------------------------------------------------

void FileCommands::mnuExec_OpenFolder_Click()
{
    const QString host = HostPathOfTag(m_list.CurrentTag());
    if (!host.isEmpty()) platform::TheDesktop().ShowItems({host});
}

void FileCommands::mnuExec_OpenFolderEx_Click()
{
    // The file manager has one way of showing a file selected; the folder tree is its own.
    mnuExec_OpenFolder_Click();
}

void FileCommands::mnuExec_Property_Click()
{
    for (const int tag : m_list.SelectedTags()) {
        const QString host = HostPathOfTag(tag);
        if (!host.isEmpty()) platform::TheDesktop().ShowItemProperties({host});
    }
}

// ---- the information editor -----------------------------------------------------------------

fmEdit* FileCommands::Editor()
{
    if (!m_editor) m_editor = new fmEdit(m_window);
    return m_editor;
}

void FileCommands::mnuExec_Edit_Click()
{
    const int tag = m_list.CurrentTag();
    RecList& list = m_catalogue.ffList();
    if (tag < 0 || tag >= list.Count()) return;
    const QString folder = list.Items[tag].Folder;
    const QString fileName = list.Items[tag].FileName;
    {
        const VideoRec& r = list.Items[tag];
        fmEdit* ed = Editor();
        ed->Tx(0)->setText(r.FileName);
        ed->Tx(1)->setText(DateWithWeekday(r.FileDate));
        const DateFields d = SplitDate(r.Duration);
        ed->Tx(2)->setText(QString::number(d.hour * 60 + d.minute));
        ed->Tx(3)->setText(r.Channel);
        ed->Tx(4)->setText(FormatSize(r.Size));
        ed->PushedButtonCaption.clear();
    }
    fmEdit* ed = Editor();
    ed->exec();
    if (ed->PushedButtonCaption != u"OK") return;

    VideoRec* rec = RecordOf(tag, folder, fileName);
    if (!rec) return;
    rec->Duration = TimeSerial(0, ed->Minutes(), 0);
    rec->Channel = ed->Tx(3)->text();
    const int row = int(rec - list.Items.data());
    m_list.SetCellOfTag(row, 3, LengthText(rec->Duration));
    m_list.SetCellOfTag(row, 4, rec->Channel);
    m_list.Settle();
    // A browsed folder's facts live in its own section, which no closing save writes.
    if (list.Mode != 0) m_catalogue.WriteFolderEntry(*rec);
}
