// SPDX-License-Identifier: GPL-3.0-or-later
#include "slowcopy/slowcopycommands.h"

#include "catalogue/catalogue.h"
#include "foundation/apppref.h"
#include "foundation/capture.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "foundation/regaccess.h"
#include "catalogue/filerename.h"
#include "platform/diskcalls.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "slowcopy/classfolderdialog.h"
#include "slowcopy/core/movingmarks.h"
#include "slowcopy/core/pacedfilecopy.h"
#include "slowcopy/core/slowcopier.h"
#include "slowcopy/fmslowcopy.h"
#include "ui/busyrows.h"
#include "ui/filerows.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <cerrno>

namespace {

// Settings section of the preference file that holds the folder picked last with the folder
// picker.
const QString Setting = QStringLiteral("Setting");
// Key under Setting for that folder: ChooseAnyFolder starts the picker there and stores each new
// choice there.
const QString DestinationKey = QStringLiteral("DestinationPath");
// Column of the file list that shows a record's folder: ChooseAnyFolder reads it and Moved
// rewrites it after a rename.
constexpr int PathColumn = 6;

QString MenuText(const QString& folder)
{
    // A folder name is shown as it is, "&" included.
    QString text = folder;
    // Qt reads a single & as a shortcut marker, so each one is doubled: "D:\A&B" becomes "D:\A&&B"
    // and is drawn as D:\A&B.
    return text.replace(u'&', QStringLiteral("&&"));
}

bool SameFolder(const QString& a, const QString& b)
{
    // Either test is enough: the paths compare equal as text, or the platform reports both names
    // as one file.
    return IsSamePath(a, b) || platform::IsSameFile(a, b);
}

} // namespace

SlowCopyCommands::SlowCopyCommands(QWidget* window, Catalogue& catalogue, FileRows& list, QMenu* move,
                                   QMenu* copy)
    : QObject(window), m_owner(window), m_catalogue(catalogue), m_list(list), m_move(move), m_copy(copy)
{
    setObjectName(QStringLiteral("SlowCopyCommands"));
    // The fixed menu entries exist from construction on; FillDestinationMenus only sets their
    // folders before each opening.
    BuildMenus();
}

bool SlowCopyCommands::Copying() const
{
    // m_window is a QPointer, so it turns null once the queue window deletes itself on closing; no
    // copy is reported then.
    return m_window && m_window->FlagCopying();
}

void SlowCopyCommands::CancelCopy()
{
    // Without a queue window there is nothing to cancel.
    if (m_window) m_window->BtCancel_Click();
}

QAction* SlowCopyCommands::AddDestination(QMenu* menu, QAction* before, const QString& name, int index,
                                          bool isMove)
{
    // The action gets the object name "name(index)", for example "mnuExec_MoveTo(3)". A null
    // `before` appends it at the end of the menu.
    auto* action = new QAction(menu);
    action->setObjectName(QStringLiteral("%1(%2)").arg(name).arg(index));
    menu->insertAction(before, action);
    // The folder is read from the action's data at trigger time, so FillDestinationMenus can
    // change it without connecting anew.
    connect(action, &QAction::triggered, this,
            [this, action, isMove] { MoveOrCopySelected(action->data().toString(), isMove); });
    return action;
}

// Move menu: the picker entry, a separator, the destinations, a second separator and a disabled
// "(なし)". Copy menu: the picker entry, a separator, then the destinations at the end. Index 0 of
// each list is the recorder's folder.
void SlowCopyCommands::BuildMenus()
{
    QMenu* move = m_move;
    QMenu* copy = m_copy;
    const QString any = QStringLiteral("その他のフォルダ...");

    mnuExec_MoveToAny = move->addAction(any);
    mnuExec_MoveToAny->setObjectName(QStringLiteral("mnuExec_MoveToAny"));
    move->addSeparator()->setObjectName(QStringLiteral("mnuExec_Move_1"));
    m_moveSeparator2 = move->addSeparator();
    m_moveSeparator2->setObjectName(QStringLiteral("mnuExec_Move_2"));
    mnuExec_MoveTo2 = move->addAction(QStringLiteral("(なし)"));
    mnuExec_MoveTo2->setObjectName(QStringLiteral("mnuExec_MoveTo2(0)"));
    mnuExec_MoveTo2->setEnabled(false);
    // Inserting before the second separator keeps move destinations between the two separators,
    // above "(なし)".
    mnuExec_MoveTo << AddDestination(move, m_moveSeparator2, QStringLiteral("mnuExec_MoveTo"), 0, true);

    mnuExec_CopyToAny = copy->addAction(any);
    mnuExec_CopyToAny->setObjectName(QStringLiteral("mnuExec_CopyToAny"));
    copy->addSeparator()->setObjectName(QStringLiteral("mnuExec_Copy_1"));
    mnuExec_CopyTo << AddDestination(copy, nullptr, QStringLiteral("mnuExec_CopyTo"), 0, false);

    // The recorder's own folder is shown but cannot be chosen.
    mnuExec_MoveTo[0]->setEnabled(false);
    mnuExec_CopyTo[0]->setEnabled(false);

    connect(mnuExec_MoveToAny, &QAction::triggered, this, [this] { ChooseAnyFolder(true); });
    connect(mnuExec_CopyToAny, &QAction::triggered, this, [this] { ChooseAnyFolder(false); });
}

void SlowCopyCommands::FillDestinationMenus()
{
    // Entries from index 1 on are hidden first. Actions are added but never deleted, so when the
    // folder list shrinks from 3 to 1, entries 2 and 3 stay hidden.
    for (int i = 1; i < mnuExec_MoveTo.size(); ++i)
        mnuExec_MoveTo[i]->setVisible(false);
    for (int i = 1; i < mnuExec_CopyTo.size(); ++i)
        mnuExec_CopyTo[i]->setVisible(false);

    const QString recorder = ReadRegValue(RegRoot::CurrentUser, QString::fromLatin1(Capture::SchedulerKey),
                                          QString::fromLatin1(Capture::SchedulerDirectory))
                                 .toText();
    // Entry 0 gets the recorder's folder as text and as data, but it stays disabled as set in
    // BuildMenus.
    for (QAction* item : {mnuExec_MoveTo[0], mnuExec_CopyTo[0]}) {
        item->setText(MenuText(recorder));
        item->setData(recorder);
    }

    const QStringList folders = AppPref().Keys(QStringLiteral("MTVFolders"));
    // k starts at 1 because index 0 is the recorder's folder; folder k is folders[k - 1].
    for (int k = 1; k <= folders.size(); ++k) {
        // The list lacks index k only when its size is at most k: with size 1 and k = 1, one
        // action is appended.
        if (k >= mnuExec_MoveTo.size())
            mnuExec_MoveTo << AddDestination(m_move, m_moveSeparator2, QStringLiteral("mnuExec_MoveTo"), k,
                                             true);
        if (k >= mnuExec_CopyTo.size())
            mnuExec_CopyTo << AddDestination(m_copy, nullptr, QStringLiteral("mnuExec_CopyTo"), k, false);
        for (QAction* item : {mnuExec_MoveTo[k], mnuExec_CopyTo[k]}) {
            item->setText(MenuText(folders[k - 1]));
            item->setData(folders[k - 1]);
            // Visible and enabled again, which undoes the hiding at the top.
            item->setVisible(true);
            item->setEnabled(true);
        }
    }
}

void SlowCopyCommands::ChooseAnyFolder(bool isMove)
{
    QString selectedFolder;
    // Only the first selected row counts; with no selection selectedFolder stays empty.
    for (int r = 0; r < m_list.RowCount(); ++r) {
        if (!m_list.IsRowSelected(r)) continue;
        selectedFolder = m_list.CellText(r, PathColumn);
        break;
    }
    // The saved destination's key and the first selected row's folder both go to GetText.
    const QString start = AppPref().GetText(Setting, DestinationKey, selectedFolder);

    ClassFolderDialog& picker = FolderPicker();
    picker.OwnerWindow = m_owner;
    picker.Caption =
        isMove ? QStringLiteral("移動先フォルダを選択") : QStringLiteral("コピー先フォルダを選択");
    picker.Prompt = isMove ? QStringLiteral("ファイル移動") : QStringLiteral("ファイルコピー");
    // The picker's root is a single backslash.
    picker.RootPath = QStringLiteral("\\");
    picker.FolderPath = start;
    // A cancelled picker neither saves a folder nor starts the command.
    if (!picker.Show()) return;
    const QString destination = picker.FolderPath;
    // Saved before the command, so the next picker opens at this folder.
    AppPref().SaveSetting(Setting, DestinationKey, destination);
    MoveOrCopySelected(destination, isMove);
}

void SlowCopyCommands::MoveOrCopySelected(const QString& destination, bool isMove)
{
    // An empty destination does nothing.
    if (destination.isEmpty()) return;
    Catalogue& catalogue = m_catalogue;
    // Tags first: a renamed row may move in a sorted list. Each record is found again by its path
    // after its drive answered, as the list may change meanwhile.
    auto targets = std::make_shared<QList<MoveTarget>>();
    for (const int tag : m_list.SelectedRecords()) {
        // Tags outside the shown list are skipped.
        if (tag < 0 || tag >= catalogue.ffList().Count()) continue;
        const VideoRec& rec = catalogue.ffList().Items.at(tag);
        // Path, folder, name and the Moving mark are copied now. Later changes to the list do not
        // alter what each step works on.
        targets->append({tag, JoinPath(rec.Folder, rec.FileName), rec.Folder, rec.FileName, rec.Moving});
    }
    // A shared list lets every continuation drain the same queue of targets.
    MoveNext(targets, destination, isMove);
}

void SlowCopyCommands::MoveNext(const std::shared_ptr<QList<MoveTarget>>& targets, const QString& destination,
                                bool isMove)
{
    Catalogue& catalogue = m_catalogue;
    while (!targets->isEmpty()) {
        const MoveTarget t = targets->takeFirst();
        // Only the first character, the drive letter, is compared, ignoring case: "d:\Rec" and
        // "D:\Videos" are one drive. An empty folder never counts as the same drive.
        const bool sameDrive =
            !t.folder.isEmpty() && t.folder.left(1).compare(destination.left(1), Qt::CaseInsensitive) == 0;
        // A file in the queue is left to the queue.
        if (isMove && sameDrive && t.moving) continue;
        // A move within one drive is tried as a rename on the disk. Copies, and moves to another
        // drive, go to the queue window in Moved.
        const bool renameHere = isMove && sameDrive;
        // The row shows as busy until its drive answers; EndBusyRows takes the mark back.
        const int mark = BeginBusyRows(m_list, {catalogue.RecordOfPath(t.tag, t.from)}, this);
        // One file at a time, each when the one before has answered.
        platform::OnDiskThen(
            t.from, this,
            [t, destination, renameHere] {
                // The work captures only copies of the target and destination, never `this`.
                MoveOutcome o;
                o.sameFolder = SameFolder(t.folder, destination);
                // For a copy or a move to another drive only the same-folder test runs here; the
                // queue does the rest.
                if (o.sameFolder || !renameHere) return o;
                const QString to = JoinPath(destination, t.name);
                // Two spellings of one file would rename it onto itself.
                o.sameFile = platform::IsSameFile(t.from, to);
                if (o.sameFile) return o;
                // A name that differs only in letter case is the same name to the recorder's
                // software, as the paced copy holds it.
                o.error = platform::FileExists(to) || platform::FolderExists(to)
                              ? EEXIST
                              : platform::RenameNoReplace(t.from, to);
                return o;
            },
            [this, targets, t, destination, isMove, renameHere, mark](std::optional<MoveOutcome> done) {
                EndBusyRows(m_list, mark);
                Moved(t, destination, isMove, renameHere, done);
                MoveNext(targets, destination, isMove);
            });
        // Only one file is started per call; the continuation resumes the loop. The loop turns
        // again only for skipped queued files.
        return;
    }
}

void SlowCopyCommands::Moved(const MoveTarget& t, const QString& destination, bool isMove, bool renameHere,
                             const std::optional<MoveOutcome>& done)
{
    Catalogue& catalogue = m_catalogue;
    // A drive that does not answer gets a notice and nothing is queued. MoveNext still goes on
    // with the remaining files afterwards.
    if (!done) {
        fmSlowCopy::ShowMessage(m_owner, FileRename::NotAnswering(t.from));
        return;
    }
    // Nothing happens for a file already in the destination folder, even for a copy.
    if (done->sameFolder || done->sameFile) return;
    // A rename refused with EXDEV falls through to the queue, as a move to another drive would.
    if (renameHere && done->error != EXDEV) {
        if (done->error != 0) {
            // A taken name gets the paced copy's own wording; other errors get the platform's
            // error text.
            const QString reason = done->error == EEXIST ? PacedFileCopy::DestinationExistsText(true)
                                                         : platform::ErrorText(done->error);
            fmSlowCopy::ShowMessage(m_owner, t.from + QStringLiteral(" を移動できませんでした。\n") + reason);
            return;
        }
        // The file is in its new folder: its records follow it, in the catalogue and in a
        // browsed folder's list, whichever is shown now.
        for (RecList* list : {&catalogue.Records, &catalogue.Browsed}) {
            for (qsizetype k = 0; k < list->Items.size(); ++k) {
                const VideoRec& rec = list->Items.at(k);
                // Missing records and other files are skipped. The folder is compared with
                // IsSamePath, but the file name must match exactly.
                if (rec.Missing || !IsSamePath(rec.Folder, t.folder) || rec.FileName != t.name) continue;
                list->Items[k].Folder = destination;
                // Only the list now shown has rows, and only its listed records get their cell
                // rewritten.
                if (list == &catalogue.ffList() && list->Listed(k))
                    m_list.SetCellOfRecord(int(k), PathColumn, destination);
            }
        }
        m_list.Settle();
        // Folders changed, so the catalogue's index is marked invalid.
        catalogue.InvalidateIndex();
        return;
    }
    // The record is looked up again by its path, since the list may have changed meanwhile. If it
    // is gone, nothing is queued.
    const int tag = catalogue.RecordOfPath(t.tag, t.from);
    if (tag < 0) return;
    // With this mark set, a later move within the same drive skips the file, until ResetffMovinQue
    // clears it.
    catalogue.ffList().Items[tag].Moving = true;
    // DeleteFlag is isMove, so a queued move deletes its source and a copy keeps it.
    LoadWindow().Add(t.from, destination, isMove);
}

void SlowCopyCommands::ResetffMovinQue(const QString& fileName, const QString& folder)
{
    ::ResetffMovinQue(m_catalogue, fileName, folder);
}

fmSlowCopy* SlowCopyCommands::SlowCopyWindow() const
{
    return m_window;
}

fmSlowCopy& SlowCopyCommands::LoadWindow()
{
    // The window is created on first use and again after it has closed; each new window gets its
    // copier's callbacks hooked here.
    if (m_window) return *m_window;
    m_window = new fmSlowCopy(m_owner);
    SlowCopier* copier = m_window->Copier();
    copier->ResetMoving = [this](const QString& name, const QString& folder) {
        ResetffMovinQue(name, folder);
    };
    copier->Moved = [this](const QString& name, const QString& from, const QString& to) {
        Catalogue& catalogue = m_catalogue;
        catalogue.UpdateffListData(name, from, to, false);
        catalogue.InvalidateIndex();
        // A record without a row is not reached by the update above.
        ResetffMovinQue(name, from);
        // While a browsed folder is shown, the catalogue's record of the file is the one the
        // data file keeps.
        if (!catalogue.CatalogueShown()) {
            bool recordingFolder = false;
            for (const QString& key : AppPref().Keys(QStringLiteral("MTVFolders")))
                recordingFolder = recordingFolder || IsSamePath(key, to);
            // Records of the moved file follow it into a recording folder; a record of a file
            // moved anywhere else is marked Excluded.
            for (VideoRec& rec : catalogue.Records.Items) {
                if (!IsSamePath(rec.Folder, from) || rec.FileName != name) continue;
                rec.Moving = false;
                if (recordingFolder)
                    rec.Folder = to;
                else
                    rec.Excluded = true;
            }
        }
        // The data file is saved after every finished move.
        SaveCatalogue();
    };
    return *m_window;
}

void SlowCopyCommands::SaveCatalogue()
{
    // The source is gone: until the data file knows where the file went, a crash would bring
    // it back as a new recording without its mark, length and channel.
    // A refresh under way changes the records only in whole steps: they can be saved at any time.
    Catalogue& catalogue = m_catalogue;
    // The catalogue's records are written whichever list is shown; a browsed folder's rows stay.
    catalogue.WriteCatalogue();
    ClassPref3& pref = AppPref();
    // A notice is shown only when saving fails and an error text is given; a failure without text
    // stays silent.
    if (!pref.Save() && !pref.SaveError().isEmpty()) {
        const QString message = QStringLiteral("データファイルを保存できませんでした。\n%1\n%2")
                                    .arg(pref.SavePath(), pref.SaveError());
        fmSlowCopy::ShowMessage(m_owner, message);
    }
}
