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
#include "catalogue/inflight.h"

#include <QAction>
#include <QFileInfo>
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

void FileCommands::Gone(int tag, const QString& folder, const QString& fileName)
{
    const auto same = [&](const VideoRec& r) {
        return !r.Missing && IsSamePath(r.Folder, folder) && r.FileName == fileName;
    };
    // The catalogue's record of the file, whichever list is shown: a browsed folder's row may be
    // the same file.
    RecList& shown = m_catalogue.ffList();
    if (tag >= 0 && tag < shown.Count() && same(shown.Items.at(tag))) {
        shown.Items[tag].Missing = true;
        m_list.RemoveRowOfRecord(tag);
    }
    for (RecList* list : {&m_catalogue.Records, &m_catalogue.Browsed}) {
        if (list == &m_catalogue.Browsed && m_catalogue.CatalogueShown()) continue;
        for (qsizetype k = 0; k < list->Items.size(); ++k) {
            if (!same(list->Items.at(k))) continue;
            list->Items[k].Missing = true;
            if (list == &shown) m_list.RemoveRowOfRecord(int(k));
        }
    }
    m_list.Settle();
}

void FileCommands::WithHostPath(int tag, std::function<void(const QString&)> use)
{
    const RecList& list = m_catalogue.ffList();
    if (tag < 0 || tag >= list.Count()) return;
    const VideoRec& r = list.Items[tag];
    const QString path = JoinPath(r.Folder, r.FileName);
    const int mark = BeginBusyRows(m_list, {tag}, this);
    // Nothing to show of a file on a drive that does not answer.
    platform::OnDiskThen(
        path, this, [path] { return platform::ToHost(path); },
        [this, mark, use = std::move(use)](std::optional<QString> host) {
            EndBusyRows(m_list, mark);
            if (host && !host->isEmpty()) use(*host);
        });
}

// ---- rename ---------------------------------------------------------------------------------

void FileCommands::RenameVideoFile(int tag, const QString& name)
{
    FileRename::Request request;
    QString refusal;
    if (!FileRename::Ask(m_catalogue, tag, name, request, refusal)) {
        if (!refusal.isEmpty()) ShowMsg(refusal, 16);
        return;
    }
    const QString from = request.From();
    const QString to = request.To();
    // Kept where the next start finds it until the answer is in the data file, should the
    // program end while the drive holds the call.
    const InFlight::Rename inFlight{from, to};
    const platform::DiskCalls* calls = platform::DiskCalls::Current();
    const bool recorded =
        calls && calls->IsAnswering(platform::DiskCalls::DriveOf(from)) && InFlight::Add(inFlight);
    const int mark = BeginBusyRows(m_list, {tag}, this);
    // Until the answer, the file may be listed under either name: its records wait for it.
    m_catalogue.HoldFile(from);
    m_catalogue.HoldFile(to);
    platform::OnDiskThen(
        from, this, [from, to] { return FileRename::RenameOnDisk(from, to); },
        [this, request, mark, recorded, inFlight](std::optional<int> answer) {
            EndBusyRows(m_list, mark);
            m_catalogue.ReleaseFile(request.From());
            m_catalogue.ReleaseFile(request.To());
            if (!answer) {
                if (recorded) InFlight::Remove(inFlight);
                ShowMsg(FileRename::NotAnswering(request.From()), 16);
                return;
            }
            const FileRename::Result result = FileRename::Apply(m_catalogue, request, *answer);
            if (recorded) InFlight::Remove(inFlight);
            // Once the disk has the new name the row shows it, whatever failed after.
            if (result.renamed)
                for (int k : result.tags)
                    m_list.SetCellOfRecord(k, 0, request.name);
            if (result.gone)
                for (int k : result.tags)
                    Gone(k, request.folder, request.oldName);
            m_list.Settle();
            if (!result.error.isEmpty()) ShowMsg(result.error, 16);
        });
}

void FileCommands::mnuExec_Rename_Click()
{
    m_list.StartLabelEdit();
}

void FileCommands::ListView1_AfterLabelEdit(int tag, const QString& text, const QString& path)
{
    if (!path.isEmpty()) tag = m_catalogue.RecordOfPath(tag, path);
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
    const int tag = m_list.CurrentRecord();
    const RecList& list = m_catalogue.ffList();
    if (tag < 0 || tag >= list.Count() || index < 0 || index >= m_extCaptions.size()) return;
    // An item read from an empty key changes nothing.
    if (m_extCaptions[index].isEmpty()) return;
    RenameVideoFile(tag, FileRename::WithExtension(list.Items[tag].FileName, m_extCaptions[index]));
}

void FileCommands::ResumeRenames()
{
    // Left by a run that ended while its drive held them: the record follows the file when the
    // file carries the new name by now.
    for (const InFlight::Rename& r : InFlight::Pending()) {
        const qsizetype cut = r.from.lastIndexOf(u'\\');
        const qsizetype toCut = r.to.lastIndexOf(u'\\');
        if (cut < 0 || toCut < 0) {
            InFlight::Remove(r);
            continue;
        }
        FileRename::Request request{r.from.left(cut), r.from.mid(cut + 1), r.to.mid(toCut + 1)};
        // The load's search may list the file under either name before this answers.
        m_catalogue.HoldFile(r.from);
        m_catalogue.HoldFile(r.to);
        platform::OnDiskThen(
            r.from, this,
            [from = r.from, to = r.to] {
                // The size of the file under the new name, when the old name is gone: -1 when
                // the rename did not happen.
                const QString fromHost = platform::ToHostNew(from);
                const QString toHost = platform::ToHostNew(to);
                const QFileInfo now(toHost);
                const bool renamed =
                    !toHost.isEmpty() && now.isFile() && (fromHost.isEmpty() || !QFileInfo::exists(fromHost));
                return renamed ? now.size() : qint64(-1);
            },
            [this, r, request](std::optional<qint64> size) {
                m_catalogue.ReleaseFile(r.from);
                m_catalogue.ReleaseFile(r.to);
                // A drive that does not answer keeps the entry for another start.
                if (!size) return;
                // The file under the new name is the record's only if it has its size: another
                // rename of the same file may have been the one the drive made.
                bool same = false;
                for (const VideoRec& rec : std::as_const(m_catalogue.Records.Items))
                    if (!rec.Forgotten && IsSamePath(rec.Folder, request.folder) &&
                        rec.FileName == request.oldName)
                        same = same || rec.Size == *size;
                if (*size >= 0 && same) {
                    const FileRename::Result result = FileRename::Apply(m_catalogue, request, 0);
                    for (int k : result.tags)
                        m_list.SetCellOfRecord(k, 0, request.name);
                    m_list.Settle();
                }
                InFlight::Remove(r);
            });
    }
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
    // The rows of the moment the command was given, whatever a refresh does while it asks.
    auto targets = std::make_shared<QList<DeleteTarget>>();
    {
        const RecList& list = m_catalogue.ffList();
        for (const int tag : m_list.SelectedRecords())
            if (tag >= 0 && tag < list.Count())
                targets->append({tag, list.Items[tag].Folder, list.Items[tag].FileName});
    }
    if (ShowMsg(QStringLiteral("本当に削除しますか？"), 33) != 1) return;
    DeleteNext(targets);
}

void FileCommands::DeleteNext(const std::shared_ptr<QList<DeleteTarget>>& targets)
{
    while (!targets->isEmpty()) {
        const DeleteTarget t = targets->takeFirst();
        VideoRec* rec = RecordOf(t.tag, t.folder, t.fileName);
        if (rec && rec->Moving) {
            ShowMsg(QStringLiteral("移動中のファイル") + t.fileName + QStringLiteral("は削除できません。"),
                    16);
            continue;
        }
        const QString path = JoinPath(t.folder, t.fileName);
        const int tag = rec ? int(rec - m_catalogue.ffList().Items.data()) : -1;
        const int mark = BeginBusyRows(m_list, {tag}, this);
        // One file at a time, each when the one before has answered.
        platform::OnDiskThen(
            path, this, [path] { return platform::DeleteFile(path); },
            [this, targets, t, tag, mark, path](std::optional<int> answer) {
                EndBusyRows(m_list, mark);
                if (!answer) {
                    ShowMsg(FileRename::NotAnswering(path), 0);
                    return;
                }
                const int error = *answer;
                // A file already gone is what was asked for.
                if (error != 0 && error != ENOENT) {
                    ShowMsg(DeleteFailure(t.folder, t.fileName, error), 0);
                    return;
                }
                // Gone under this name because a rename under way took it: the rename's answer
                // tells where its record goes.
                if (error == ENOENT && m_catalogue.IsHeld(t.folder, t.fileName)) {
                    DeleteNext(targets);
                    return;
                }
                // The refresh below lists the recording folders only and keeps a record whose
                // file has another spelling of its name; the row of a file that is gone goes here.
                VideoRec* gone = RecordOf(t.tag, t.folder, t.fileName);
                Gone(gone ? int(gone - m_catalogue.ffList().Items.data()) : -1, t.folder,
                     gone ? gone->FileName : t.fileName);
                DeleteNext(targets);
            });
        return;
    }
    m_catalogue.UpdateAll(false);
}

// ---- the file manager -----------------------------------------------------------------------

void FileCommands::mnuExec_OpenFolder_Click()
{
    WithHostPath(m_list.CurrentRecord(),
                 [](const QString& host) { platform::TheDesktop().ShowItems({host}); });
}

void FileCommands::mnuExec_OpenFolderEx_Click()
{
    // The file manager has one way of showing a file selected; the folder tree is its own.
    mnuExec_OpenFolder_Click();
}

void FileCommands::mnuExec_Property_Click()
{
    for (const int tag : m_list.SelectedRecords())
        WithHostPath(tag, [](const QString& host) { platform::TheDesktop().ShowItemProperties({host}); });
}

// ---- the information editor -----------------------------------------------------------------

fmEdit* FileCommands::Editor()
{
    if (!m_editor) m_editor = new fmEdit(m_window);
    return m_editor;
}

void FileCommands::mnuExec_Edit_Click()
{
    const int tag = m_list.CurrentRecord();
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
    m_list.SetCellOfRecord(row, 3, LengthText(rec->Duration));
    m_list.SetCellOfRecord(row, 4, rec->Channel);
    m_list.Settle();
    // A browsed folder's facts live in its own section, which no closing save writes.
    if (list.Mode != ListMode::Catalogue) m_catalogue.WriteFolderEntry(*rec);
}
