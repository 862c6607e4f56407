// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/fmsetup.h"

#include "dialogs/core/setupapply.h"
#include "dialogs/setupworker.h"
#include "foundation/apppref.h"
#include "foundation/capture.h"
#include "foundation/classpref3.h"
#include "foundation/extensionkeys.h"
#include "foundation/helpers.h"
#include "foundation/regaccess.h"
#include "platform/desktopassociations.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "players/core/playerlist.h"
#include "ui/fontfamily.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include <unistd.h>

namespace {

// Section of the data file that holds the drive table: each key is one drive and its text is the
// host folder, as LoadDrives reads them.
const QString DrivesSection = QStringLiteral("Drives");
// MIME type used to ask the desktop which applications open MPEG video and which of them is the
// default.
const QString VideoMpeg = QStringLiteral("video/mpeg");
// Exports are a few kilobytes; a whole exported hive a few tens of megabytes.
constexpr qint64 MaxExportSize = 256 * 1024 * 1024;

// Column order of m_drives. AppendRow creates the state cell without Qt::ItemIsEditable, and the
// itemChanged handler ignores that column, so the check results written there never start another
// check.
enum Column
{
    ColDrive,
    ColFolder,
    ColState
};
// Data of the state cell: the serial of its check, and how the folder answered.
constexpr int SerialRole = Qt::UserRole;
// FolderProblem treats any other value, the empty one included, as a check still running, so OK is
// refused until an answer or the timeout arrives.
constexpr int StateRole = Qt::UserRole + 1; // "" checking, "ok", "bad", "late"

// The same red as the style sheet in Paint, for table and list items, whose text colour is set
// through a brush rather than a style sheet.
const QColor Bad(0xc0, 0, 0);

// With bad false the style sheet is cleared, so a label painted red earlier goes back to its
// normal colour.
void Paint(QLabel* label, bool bad)
{
    label->setStyleSheet(bad ? QStringLiteral("color: #c00000") : QString());
}

// Result of reading a .reg file in the worker. When readError is set, bytes and check keep their
// default values.
struct ExportFile
{
    QByteArray bytes;
    QString readError;
    SetupCheck::ExportCheck check;
};

// An open failure or a file larger than MaxExportSize returns with only readError set. Otherwise
// the whole file is read and handed to CheckExport, whose problem text TakeExport looks at only
// when readError is empty.
ExportFile ReadExport(const QString& path)
{
    ExportFile file;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        file.readError = f.errorString();
        return file;
    }
    // The size is tested before readAll, so an oversized file is never loaded; a 300 MiB file is
    // over the 268,435,456 byte limit and is refused unread.
    if (f.size() > MaxExportSize) {
        file.readError = QStringLiteral("大きすぎます");
        return file;
    }
    file.bytes = f.readAll();
    file.check = SetupCheck::CheckExport(file.bytes);
    return file;
}

// What LoadPlayers gathers in the worker: the desktop applications for MPEG video and the id of
// the default one, so a slow desktop query does not hold up the window.
struct PlayerChoices
{
    QList<platform::DesktopAssociations::Application> apps;
    QString defaultId;
};

// Resolving the case of a path touches the disk, so the worker returns the resolved host path
// together with its folder state.
struct PathCheck
{
    QString host;
    SetupCheck::FolderState state;
};

} // namespace

// A function-local static that starts empty; when something sets it, Choose returns its answer
// instead of opening a file dialog.
std::function<QString(const QString&, bool)>& fmSetup::TestChooser()
{
    static std::function<QString(const QString&, bool)> chooser;
    return chooser;
}

// The order of the steps below matters: every later step writes into controls that BuildControls
// creates, and ShowSummary maps paths through the drive rows that LoadDrives adds.
fmSetup::fmSetup(QWidget* parent, Sources sources) : QDialog(parent), m_sources(std::move(sources))
{
    setObjectName(QStringLiteral("fmSetup"));
    setWindowTitle(QStringLiteral("初期設定"));
    setAcceptDrops(true);
    QFont uiFont = font();
    uiFont.setFamily(FontFamily::Resolve(QStringLiteral("ＭＳ Ｐゴシック")));
    uiFont.setPointSize(9);
    setFont(uiFont);
    // The mount parents come from the USER variable and the user id only when the caller passed
    // none.
    if (m_sources.mountParents.isEmpty())
        m_sources.mountParents = SetupCheck::MountParents(qEnvironmentVariable("USER"), ::getuid());
    // Every disk and desktop query below runs through m_worker, so it has to exist before
    // LoadDrives, FindMounts and LoadPlayers.
    m_worker = new SetupWorker(this);

    // The registry as it is now, so that the window shows what the program knows already.
    const auto text = [](RegRoot root, const char* key, const char* name) {
        return ReadRegValue(root, QString::fromLatin1(key), QString::fromLatin1(name)).toText();
    };
    m_registry.recordingFolder =
        text(RegRoot::CurrentUser, Capture::SchedulerKey, Capture::SchedulerDirectory);
    m_registry.installFolder = text(RegRoot::LocalMachine, Capture::InstallKey, Capture::InstallPath);
    m_registry.logFolder = text(RegRoot::LocalMachine, Capture::InstallKey, Capture::LogPath);

    BuildControls();
    LoadDrives();
    FindMounts();
    LoadPlayers();
    ShowSummary();
}

fmSetup::~fmSetup() = default;

// Number of worker jobs whose answer or timeout has not arrived yet, as the worker counts them.
int fmSetup::PendingChecks() const
{
    return m_worker->Pending();
}

void fmSetup::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel(QStringLiteral("キャプチャ PC の録画を見るための設定です。フォルダや設定ファイル (.reg) は"
                                  "ファイルマネージャからこのウィンドウにドロップすることもできます。"),
                   this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // Drives.
    auto* drives = new QGroupBox(QStringLiteral("1. ドライブ"), this);
    drives->setObjectName(QStringLiteral("FraDrives"));
    auto* drivesLayout = new QVBoxLayout(drives);
    drivesLayout->addWidget(new QLabel(
        QStringLiteral("キャプチャ PC のドライブ名と、そのドライブが見えるこのコンピュータのフォルダ:"),
        drives));
    m_drives = new QTableWidget(0, 3, drives);
    m_drives->setObjectName(QStringLiteral("TblDrives"));
    m_drives->setHorizontalHeaderLabels(
        {QStringLiteral("ドライブ"), QStringLiteral("フォルダ"), QStringLiteral("状態")});
    m_drives->verticalHeader()->hide();
    m_drives->horizontalHeader()->setSectionResizeMode(ColFolder, QHeaderView::Stretch);
    m_drives->horizontalHeader()->setSectionResizeMode(ColState, QHeaderView::ResizeToContents);
    m_drives->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_drives->setSelectionMode(QAbstractItemView::SingleSelection);
    m_drives->setMinimumHeight(110);
    drivesLayout->addWidget(m_drives);
    auto* driveButtons = new QHBoxLayout;
    // setAutoDefault(false) keeps a focused button from taking over Enter, so Enter still reaches
    // OK, which is set as the default button.
    const auto button = [this](QLayout* into, const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        into->addWidget(b);
        return b;
    };
    connect(button(driveButtons, "CmdDriveAdd", QStringLiteral("追加(&A)...")), &QPushButton::clicked, this,
            &fmSetup::OnAdd);
    connect(button(driveButtons, "CmdDriveBrowse", QStringLiteral("フォルダの変更(&B)...")),
            &QPushButton::clicked, this, &fmSetup::OnBrowse);
    connect(button(driveButtons, "CmdDriveRemove", QStringLiteral("削除(&D)")), &QPushButton::clicked, this,
            &fmSetup::OnRemove);
    driveButtons->addStretch();
    drivesLayout->addLayout(driveButtons);
    m_mountsNote =
        new QLabel(QStringLiteral("このコンピュータにつながっているドライブを探しています..."), drives);
    m_mountsNote->setObjectName(QStringLiteral("LblMounts"));
    drivesLayout->addWidget(m_mountsNote);
    m_mounts = new QListWidget(drives);
    m_mounts->setObjectName(QStringLiteral("LstMounts"));
    m_mounts->setMaximumHeight(90);
    drivesLayout->addWidget(m_mounts);
    auto* mountButtons = new QHBoxLayout;
    connect(button(mountButtons, "CmdMountUse", QStringLiteral("選んだフォルダをドライブにする(&M)")),
            &QPushButton::clicked, this, &fmSetup::OnUseMount);
    mountButtons->addStretch();
    drivesLayout->addLayout(mountButtons);
    // A double click also sets the current item, so it adds the same folder as the button does.
    connect(m_mounts, &QListWidget::itemDoubleClicked, this, &fmSetup::OnUseMount);
    // m_filling is raised while the code writes cells itself, so only edits made by the user
    // trigger this. An edited drive or folder cell checks its row again and refreshes everything
    // that maps paths through the table.
    connect(m_drives, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_filling || item->column() == ColState) return;
        CheckRow(item->row());
        DrivesChanged();
    });
    layout->addWidget(drives);

    // The capture software's settings.
    auto* registry = new QGroupBox(QStringLiteral("2. キャプチャソフトの設定"), this);
    registry->setObjectName(QStringLiteral("FraRegistry"));
    auto* registryLayout = new QVBoxLayout(registry);
    auto* exportRow = new QHBoxLayout;
    connect(button(exportRow, "CmdRegistry", QStringLiteral("設定ファイル (.reg) を選ぶ(&R)...")),
            &QPushButton::clicked, this, &fmSetup::OnChooseExport);
    m_exportFile = new QLabel(registry);
    m_exportFile->setObjectName(QStringLiteral("LblRegistryFile"));
    exportRow->addWidget(m_exportFile, 1);
    registryLayout->addLayout(exportRow);
    m_exportProblem = new QLabel(registry);
    m_exportProblem->setObjectName(QStringLiteral("LblRegistryProblem"));
    m_exportProblem->setWordWrap(true);
    Paint(m_exportProblem, true);
    m_exportProblem->hide();
    registryLayout->addWidget(m_exportProblem);
    auto* form = new QFormLayout;
    // The labels can be selected with the mouse, so a path that is shown can be copied.
    const auto value = [registry](const char* name) {
        auto* label = new QLabel(registry);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        return label;
    };
    m_recording = value("LblRecording");
    m_install = value("LblInstall");
    m_log = value("LblLog");
    m_quality = value("LblQuality");
    form->addRow(QStringLiteral("録画フォルダ:"), m_recording);
    form->addRow(QStringLiteral("インストールフォルダ:"), m_install);
    form->addRow(QStringLiteral("録画ログのフォルダ:"), m_log);
    form->addRow(QStringLiteral("録画の画質:"), m_quality);
    registryLayout->addLayout(form);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(
        new QLabel(QStringLiteral("設定ファイルがないときは録画フォルダを直接指定:"), registry));
    m_folder = new QLineEdit(registry);
    m_folder->setObjectName(QStringLiteral("TxFolder"));
    folderRow->addWidget(m_folder, 1);
    connect(button(folderRow, "CmdFolderBrowse", QStringLiteral("参照(&F)...")), &QPushButton::clicked, this,
            [this] {
                const QString folder = Choose(QStringLiteral("録画フォルダ"), true);
                if (folder.isEmpty()) return;
                m_folder->setText(folder);
                CheckNamedFolder();
            });
    registryLayout->addLayout(folderRow);
    m_folderState = new QLabel(registry);
    m_folderState->setObjectName(QStringLiteral("LblFolderState"));
    registryLayout->addWidget(m_folderState);
    // editingFinished fires on Enter or when focus leaves, so a check does not start for every key
    // typed.
    connect(m_folder, &QLineEdit::editingFinished, this, &fmSetup::CheckNamedFolder);
    layout->addWidget(registry);

    // The player.
    auto* player = new QGroupBox(QStringLiteral("3. プレーヤ"), this);
    player->setObjectName(QStringLiteral("FraPlayer"));
    auto* playerLayout = new QHBoxLayout(player);
    playerLayout->addWidget(new QLabel(QStringLiteral("ダブルクリックで再生するプレーヤ:"), player));
    m_player = new QComboBox(player);
    m_player->setObjectName(QStringLiteral("CboPlayer"));
    // Placeholder at index 0; if the desktop query times out, LoadPlayers renames index 0, so this
    // entry must stay first until an answer arrives.
    m_player->addItem(QStringLiteral("(探しています...)"));
    playerLayout->addWidget(m_player, 1);
    layout->addWidget(player);

    // Message line for the whole dialog, written only through SetProblem, which hides it while the
    // text is empty.
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("LblProblem"));
    m_problem->setWordWrap(true);
    Paint(m_problem, true);
    m_problem->hide();
    layout->addWidget(m_problem);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("CmdOK"));
    m_ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CmdCancel"));
    // OK does not accept straight away; OnOk decides whether the dialog closes.
    connect(m_ok, &QPushButton::clicked, this, &fmSetup::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 640);
}

// Each key of the Drives section becomes one row, and that row's folder check starts at once.
void fmSetup::LoadDrives()
{
    QStringList keys;
    AppPref().GetSectionKeys(DrivesSection, keys);
    for (const QString& key : std::as_const(keys))
        CheckRow(AppendRow(key, AppPref().GetText(DrivesSection, key)));
}

// m_filling stays raised while the row is built. Without it, setItem would fire itemChanged and
// CheckRow would run on a row whose folder or state cell is not there yet. The new index is
// returned so the caller can select or check it.
int fmSetup::AppendRow(const QString& drive, const QString& folder)
{
    m_filling = true;
    const int row = m_drives->rowCount();
    m_drives->insertRow(row);
    m_drives->setItem(row, ColDrive, new QTableWidgetItem(drive));
    m_drives->setItem(row, ColFolder, new QTableWidgetItem(folder));
    auto* state = new QTableWidgetItem;
    state->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    m_drives->setItem(row, ColState, state);
    m_filling = false;
    return row;
}

// Reads every row's drive and folder cells without a null test; AppendRow always creates both
// cells.
QList<SetupCheck::DriveRow> fmSetup::Rows() const
{
    QList<SetupCheck::DriveRow> rows;
    for (int row = 0; row < m_drives->rowCount(); ++row)
        rows.append({m_drives->item(row, ColDrive)->text().trimmed(),
                     m_drives->item(row, ColFolder)->text().trimmed()});
    return rows;
}

// Each check takes a new serial from m_serial and stores it on the state cell. An answer finds its
// cell by serial, not by row index, because rows can be removed while the worker runs. For
// example, row 2 is checked with serial 7 and then edited, which gives it serial 9, so the answer
// for 7 finds no cell and is dropped.
void fmSetup::CheckRow(int row)
{
    QTableWidgetItem* state = m_drives->item(row, ColState);
    // A row without a state cell gets no check.
    if (!state) return;
    const quint64 serial = ++m_serial;
    const QString folder = m_drives->item(row, ColFolder)->text().trimmed();
    m_filling = true;
    state->setText(QStringLiteral("確認しています..."));
    state->setForeground(QBrush());
    state->setData(SerialRole, serial);
    // An empty StateRole marks the row as still checking for FolderProblem until the answer or the
    // timeout writes ok, bad or late.
    state->setData(StateRole, QString());
    m_filling = false;
    const auto find = [this, serial]() -> QTableWidgetItem* {
        for (int r = 0; r < m_drives->rowCount(); ++r) {
            QTableWidgetItem* item = m_drives->item(r, ColState);
            if (item && item->data(SerialRole).toULongLong() == serial) return item;
        }
        return nullptr;
    };
    // The three callbacks are the work in the worker, the answer, and the timeout after
    // m_sources.deadline; the timeout marks the row late.
    m_worker->Run<SetupCheck::FolderState>(
        [folder] { return SetupCheck::CheckFolder(folder); },
        [this, find](SetupCheck::FolderState result) {
            QTableWidgetItem* item = find();
            if (!item) return;
            m_filling = true;
            item->setText(result.Text());
            item->setForeground(result.Usable() ? QBrush() : QBrush(Bad));
            item->setData(StateRole, result.Usable() ? QStringLiteral("ok") : QStringLiteral("bad"));
            m_filling = false;
        },
        [this, find] {
            QTableWidgetItem* item = find();
            if (!item) return;
            m_filling = true;
            item->setText(QStringLiteral("応答なし"));
            item->setForeground(QBrush(Bad));
            item->setData(StateRole, QStringLiteral("late"));
            m_filling = false;
        },
        m_sources.deadline);
}

// Clears the old message, maps the registry or export paths again through the changed table, and
// checks the typed folder again, since a Windows path there also goes through the drive rows.
void fmSetup::DrivesChanged()
{
    SetProblem(QString());
    ShowSummary();
    if (!m_folder->text().trimmed().isEmpty()) CheckNamedFolder();
}

// The mounts file is read in the worker; if it cannot be opened, CandidateFolders gets empty text.
// Each candidate it returns is then examined by its own LookAt job.
void fmSetup::FindMounts()
{
    const QString mountsFile = m_sources.mountsFile;
    const QStringList parents = m_sources.mountParents;
    m_worker->Run<QStringList>(
        [mountsFile, parents] {
            QFile mounts(mountsFile);
            const QByteArray text = mounts.open(QIODevice::ReadOnly) ? mounts.readAll() : QByteArray();
            return SetupCheck::CandidateFolders(text, parents);
        },
        [this](QStringList folders) {
            for (const QString& folder : std::as_const(folders))
                LookAt(folder);
            // With candidates found, the note is left to the LookAt answers, which rewrite it one
            // by one.
            if (folders.isEmpty())
                m_mountsNote->setText(QStringLiteral("つながっているドライブは見つかりません。"));
        },
        [this] { m_mountsNote->setText(QStringLiteral("ドライブの一覧: 応答なし")); }, m_sources.deadline);
}

// A list entry is keyed by its folder in Qt::UserRole, so the answer finds it even if earlier
// entries have been deleted. The extensions looked for are M2P, MPG and the extra ones from the
// data file.
void fmSetup::LookAt(const QString& folder)
{
    auto* item = new QListWidgetItem(folder + QStringLiteral(" — 調べています..."), m_mounts);
    item->setData(Qt::UserRole, folder);
    QStringList extensions{QStringLiteral("M2P"), QStringLiteral("MPG")};
    extensions += ExtraExtensions(AppPref());
    const auto find = [this, folder]() -> QListWidgetItem* {
        for (int i = 0; i < m_mounts->count(); ++i) {
            if (m_mounts->item(i)->data(Qt::UserRole).toString() == folder) return m_mounts->item(i);
        }
        return nullptr;
    };
    m_worker->Run<SetupCheck::CaptureLook>(
        [folder, extensions] { return SetupCheck::LookAtFolder(folder, extensions); },
        [this, find, folder](SetupCheck::CaptureLook look) {
            QListWidgetItem* found = find();
            if (!found) return;
            // A folder without anything from the capture PC is removed, so only plausible folders
            // stay; the note is then worked out again from what is left in the list.
            if (!look.Any()) {
                delete found;
            } else {
                found->setText(folder + QStringLiteral(" — ") + look.Summary());
                found->setForeground(QBrush());
                // The first folder that answers becomes current, so OnUseMount has a choice
                // without a click.
                if (!m_mounts->currentItem()) m_mounts->setCurrentItem(found);
            }
            m_mountsNote->setText(
                m_mounts->count() > 0
                    ? QStringLiteral("キャプチャ PC のものらしいフォルダが見つかりました:")
                    : QStringLiteral("キャプチャ PC のものらしいフォルダは見つかりません。"));
        },
        [find, folder] {
            if (QListWidgetItem* found = find()) {
                found->setText(folder + QStringLiteral(" — 応答なし"));
                found->setForeground(QBrush(Bad));
            }
        },
        m_sources.deadline);
}

void fmSetup::LoadPlayers()
{
    m_worker->Run<PlayerChoices>(
        [] {
            PlayerChoices choices;
            choices.apps = platform::DesktopAssociations::ApplicationsFor(VideoMpeg);
            choices.defaultId = platform::DesktopAssociations::DefaultApplication(VideoMpeg);
            return choices;
        },
        [this](PlayerChoices choices) {
            m_player->clear();
            // The player a double click uses now, entry 0 (the association) included.
            PlayerList players;
            players.LoadPlayers(AppPref());
            const PlayerEntry current = players.Default();
            int chosen = -1, defaultItem = -1;
            for (const auto& app : std::as_const(choices.apps)) {
                const bool isDefault = app.id == choices.defaultId;
                m_player->addItem(isDefault ? app.name + QStringLiteral(" (既定)") : app.name,
                                  QStringList{app.name, app.exec});
                if (isDefault) defaultItem = m_player->count() - 1;
                // An application matches when its exec string is exactly the current command line;
                // an empty current command line matches nothing.
                if (!current.CommandLine.isEmpty() && app.exec == current.CommandLine)
                    chosen = m_player->count() - 1;
            }
            // A player of the user's own is kept unless another is chosen: an empty data leaves
            // the player list as it is.
            if (chosen < 0 && !current.CommandLine.isEmpty()) {
                m_player->insertItem(0, QStringLiteral("今のまま (%1)").arg(current.Name), QString());
                chosen = 0;
            }
            // Otherwise the desktop default is chosen, or the first entry when there is no
            // default.
            if (chosen < 0) chosen = qMax(defaultItem, 0);
            // With no applications at all, the only entry also has empty data, so OK keeps the
            // player that is there.
            if (m_player->count() == 0)
                m_player->addItem(QStringLiteral("動画のプレーヤが見つかりません"), QString());
            m_player->setCurrentIndex(chosen);
        },
        [this] { m_player->setItemText(0, QStringLiteral("(応答なし)")); }, m_sources.deadline);
}

// Until an export is taken (m_exportName empty), the folders come from m_registry; afterwards they
// come from the export. Quality values are shown only from an export, as name = number pairs
// joined with commas.
void fmSetup::ShowSummary()
{
    const SetupCheck::ExportCheck& values = m_exportName.isEmpty() ? m_registry : m_export;
    ShowPath(m_recording, values.recordingFolder);
    ShowPath(m_install, values.installFolder);
    ShowPath(m_log, values.logFolder);
    if (m_exportName.isEmpty()) {
        m_quality->setText(QStringLiteral("(設定ファイルを読み込むと表示されます)"));
        return;
    }
    QStringList quality;
    for (const auto& [name, number] : m_export.quality)
        quality << QStringLiteral("%1 = %2").arg(name).arg(number);
    m_quality->setText(quality.isEmpty() ? QStringLiteral("設定ファイルにありません")
                                         : quality.join(QStringLiteral(", ")));
    Paint(m_quality, false);
}

// Each call stamps the label with a new serial, and an answer writes only if the stamp is
// unchanged, so the newest ShowPath for a label wins. QPointer drops the answer if the label is
// gone. An empty path is painted red only for the recording folder, and only once an export is
// loaded.
void fmSetup::ShowPath(QLabel* label, const QString& windowsPath)
{
    const quint64 serial = ++m_serial;
    label->setProperty("serial", serial);
    if (windowsPath.isEmpty()) {
        label->setText(m_exportName.isEmpty() ? QStringLiteral("まだ分かりません")
                                              : QStringLiteral("設定ファイルにありません"));
        Paint(label, label == m_recording && !m_exportName.isEmpty());
        return;
    }
    // A path that no drive row covers shows its problem in red at once, with no worker job.
    const SetupCheck::MappedPath mapped = SetupCheck::MapThrough(Rows(), windowsPath);
    if (mapped.host.isEmpty()) {
        label->setText(windowsPath + QStringLiteral(" — ") + mapped.problem);
        Paint(label, true);
        return;
    }
    label->setText(windowsPath + QStringLiteral(" → ") + mapped.host +
                   QStringLiteral(" (確認しています...)"));
    Paint(label, false);
    const QPointer<QLabel> target(label);
    m_worker->Run<PathCheck>(
        [mapped] {
            PathCheck check;
            check.host = SetupCheck::ResolveCaseless(mapped.driveFolder, mapped.rest);
            check.state = SetupCheck::CheckFolder(check.host);
            return check;
        },
        [target, serial, windowsPath](PathCheck check) {
            if (!target || target->property("serial").toULongLong() != serial) return;
            target->setText(
                windowsPath + QStringLiteral(" → ") + check.host +
                (check.state.Usable() ? QString() : QStringLiteral(" (") + check.state.Text() + u')'));
            Paint(target, !check.state.Usable());
        },
        [target, serial, windowsPath, mapped] {
            if (!target || target->property("serial").toULongLong() != serial) return;
            target->setText(windowsPath + QStringLiteral(" → ") + mapped.host +
                            QStringLiteral(" (応答なし)"));
            Paint(target, true);
        },
        m_sources.deadline);
}

// The state property is empty while checking, then ok, bad or late, and FolderProblem reads it. A
// path starting with '/' is a host path and is checked as typed, for example /mnt/cap/rec. Any
// other text is taken as a Windows path and mapped through the drive table before the check.
void fmSetup::CheckNamedFolder()
{
    const QString folder = m_folder->text().trimmed();
    const quint64 serial = ++m_serial;
    m_folderState->setProperty("serial", serial);
    m_folderState->setProperty("state", QString());
    if (folder.isEmpty()) {
        m_folderState->clear();
        return;
    }
    // A Windows path goes through the drive table; a host path is taken as it is.
    QString host = folder;
    QString rest;
    if (!folder.startsWith(u'/')) {
        const SetupCheck::MappedPath mapped = SetupCheck::MapThrough(Rows(), folder);
        if (mapped.host.isEmpty()) {
            m_folderState->setText(mapped.problem);
            m_folderState->setProperty("state", QStringLiteral("bad"));
            Paint(m_folderState, true);
            return;
        }
        host = mapped.driveFolder;
        rest = mapped.rest;
    }
    m_folderState->setText(QStringLiteral("確認しています..."));
    Paint(m_folderState, false);
    m_worker->Run<PathCheck>(
        [host, rest] {
            PathCheck check;
            // With no rest, as for a host path, the folder is checked as given and no case
            // resolution is done.
            check.host = rest.isEmpty() ? host : SetupCheck::ResolveCaseless(host, rest);
            check.state = SetupCheck::CheckFolder(check.host);
            return check;
        },
        [this, serial](PathCheck check) {
            if (m_folderState->property("serial").toULongLong() != serial) return;
            m_folderState->setText(check.host + QStringLiteral(": ") + check.state.Text());
            m_folderState->setProperty("state",
                                       check.state.Usable() ? QStringLiteral("ok") : QStringLiteral("bad"));
            Paint(m_folderState, !check.state.Usable());
        },
        [this, serial] {
            if (m_folderState->property("serial").toULongLong() != serial) return;
            m_folderState->setText(QStringLiteral("応答なし"));
            m_folderState->setProperty("state", QStringLiteral("late"));
            Paint(m_folderState, true);
        },
        m_sources.deadline);
}

// Proposes the drive of the first registry or export folder (recording, install, then log) that
// the table does not map yet, so adding a folder makes that path usable. When each of them is
// mapped or empty, FreeDrive picks a letter that the rows do not use.
QString fmSetup::PreferredDrive() const
{
    const QList<SetupCheck::DriveRow> rows = Rows();
    const SetupCheck::ExportCheck& values = m_exportName.isEmpty() ? m_registry : m_export;
    for (const QString& path : {values.recordingFolder, values.installFolder, values.logFolder}) {
        const QString drive = SetupCheck::NormalDrive(path.left(2));
        if (!drive.isEmpty() && SetupCheck::MapThrough(rows, path).host.isEmpty()) return drive;
    }
    return SetupCheck::FreeDrive(rows);
}

// An empty result means nothing was chosen; QFileDialog returns an empty string on cancel, and
// every caller then does nothing.
QString fmSetup::Choose(const QString& caption, bool folder)
{
    if (TestChooser()) return TestChooser()(caption, folder);
    if (folder) return QFileDialog::getExistingDirectory(this, caption, QDir::homePath());
    return QFileDialog::getOpenFileName(this, caption, QDir::homePath(),
                                        QStringLiteral("レジストリの書き出し (*.reg);;すべてのファイル (*)"));
}

// With no drive name left, only the message is shown and no row is added. Otherwise the cleaned
// folder gets its own row, which is selected and checked, and the paths that depend on the table
// are refreshed.
void fmSetup::AddDriveFolder(const QString& hostFolder)
{
    const QString drive = PreferredDrive();
    if (drive.isEmpty()) {
        SetProblem(QStringLiteral("空いているドライブ名がありません。"));
        return;
    }
    const int row = AppendRow(drive, QDir::cleanPath(hostFolder));
    m_drives->selectRow(row);
    CheckRow(row);
    DrivesChanged();
}

void fmSetup::OnAdd()
{
    const QString folder = Choose(QStringLiteral("ドライブのフォルダ"), true);
    if (!folder.isEmpty()) AddDriveFolder(folder);
}

void fmSetup::OnBrowse()
{
    // With no row selected, Browse acts as Add.
    const int row = m_drives->currentRow();
    if (row < 0) {
        OnAdd();
        return;
    }
    const QString folder =
        Choose(QStringLiteral("ドライブ %1 のフォルダ").arg(m_drives->item(row, ColDrive)->text()), true);
    if (!folder.isEmpty())
        m_drives->item(row, ColFolder)->setText(QDir::cleanPath(folder)); // itemChanged checks it
}

// Removing the row also removes its state cell, so a pending answer for it finds no serial and is
// dropped; the refresh then maps the paths again without that drive.
void fmSetup::OnRemove()
{
    const int row = m_drives->currentRow();
    if (row < 0) return;
    m_drives->removeRow(row);
    DrivesChanged();
}

void fmSetup::OnUseMount()
{
    QListWidgetItem* item = m_mounts->currentItem();
    if (item) AddDriveFolder(item->data(Qt::UserRole).toString());
}

void fmSetup::OnChooseExport()
{
    const QString file = Choose(QStringLiteral("キャプチャソフトの設定ファイル"), false);
    if (!file.isEmpty()) TakeExport(file);
}

void fmSetup::TakeExport(const QString& hostPath)
{
    const QString name = QFileInfo(hostPath).fileName();
    m_exportProblem->setText(QStringLiteral("%1 を読んでいます...").arg(name));
    Paint(m_exportProblem, false);
    m_exportProblem->show();
    const quint64 serial = ++m_serial;
    m_exportProblem->setProperty("serial", serial);
    m_worker->Run<ExportFile>(
        [hostPath] { return ReadExport(hostPath); },
        [this, serial, name, hostPath](ExportFile file) {
            if (m_exportProblem->property("serial").toULongLong() != serial) return;
            const QString problem = file.readError.isEmpty() ? file.check.problem : file.readError;
            if (!problem.isEmpty()) {
                // The export taken before, if any, stays.
                m_exportProblem->setText(QStringLiteral("%1 は使えません: %2").arg(name, problem));
                Paint(m_exportProblem, true);
                return;
            }
            m_exportProblem->hide();
            m_exportName = name.endsWith(QStringLiteral(".reg"), Qt::CaseInsensitive)
                               ? name
                               : name + QStringLiteral(".reg");
            m_exportBytes = file.bytes;
            m_export = file.check;
            m_exportFile->setText(hostPath);
            SetProblem(QString());
            ShowSummary();
        },
        [this, serial, name] {
            if (m_exportProblem->property("serial").toULongLong() != serial) return;
            m_exportProblem->setText(QStringLiteral("%1: 応答なし").arg(name));
            Paint(m_exportProblem, true);
        },
        m_sources.deadline);
}

// A drag is accepted only when it carries at least one URL and every one of them is a local file.
void fmSetup::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() &&
        std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); }))
        event->acceptProposedAction();
}

// Names ending in .reg go straight to TakeExport. For anything else, a worker finds out whether it
// is a folder: a folder becomes a drive row, and any other file is tried as an export, which
// ReadExport and CheckExport then judge.
void fmSetup::dropEvent(QDropEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString path = url.toLocalFile();
        if (path.endsWith(QStringLiteral(".reg"), Qt::CaseInsensitive)) {
            TakeExport(path);
            continue;
        }
        // Whether it is a folder is asked of its disk, which may not answer.
        m_worker->Run<bool>([path] { return QFileInfo(path).isDir(); },
                            [this, path](bool isDir) {
                                if (isDir)
                                    AddDriveFolder(path);
                                else
                                    TakeExport(path);
                            },
                            [this, path] { SetProblem(path + QStringLiteral(": 応答なし")); },
                            m_sources.deadline);
    }
    event->acceptProposedAction();
}

// The first drive row that is not ok decides the message: late and bad are reported as such, and
// an empty state means its check is still running. After that, a typed recording folder must be
// ok. An empty result means nothing blocks OK.
QString fmSetup::FolderProblem() const
{
    for (int row = 0; row < m_drives->rowCount(); ++row) {
        const QTableWidgetItem* state = m_drives->item(row, ColState);
        const QString drive = SetupCheck::NormalDrive(m_drives->item(row, ColDrive)->text());
        const QString folder = m_drives->item(row, ColFolder)->text().trimmed();
        const QString s = state->data(StateRole).toString();
        if (s == u"ok") continue;
        if (s == u"late")
            return QStringLiteral("ドライブ %1 のフォルダ %2 が応答しません。").arg(drive, folder);
        if (s == u"bad")
            return QStringLiteral("ドライブ %1 のフォルダ %2: %3").arg(drive, folder, state->text());
        return QStringLiteral("ドライブ %1 のフォルダを確認しています。終わってから OK を押してください。")
            .arg(drive);
    }
    if (!m_folder->text().trimmed().isEmpty()) {
        const QString s = m_folderState->property("state").toString();
        if (s.isEmpty())
            return QStringLiteral("録画フォルダを確認しています。終わってから OK を押してください。");
        if (s != u"ok")
            return QStringLiteral("録画フォルダ %1: %2")
                .arg(m_folder->text().trimmed(), m_folderState->text());
    }
    return QString();
}

void fmSetup::SetProblem(const QString& text)
{
    m_problem->setText(text);
    m_problem->setVisible(!text.isEmpty());
}

// Checks run in order: the table itself, then the folder checks, and Apply only when both pass.
// Apply can fail without giving text, which gets a general message. On any problem the dialog
// stays open and shows it.
void fmSetup::OnOk()
{
    QString problem = SetupCheck::DriveTableProblem(Rows());
    if (problem.isEmpty()) problem = FolderProblem();
    if (problem.isEmpty() && !Apply(problem) && problem.isEmpty())
        problem = QStringLiteral("保存できませんでした。");
    if (!problem.isEmpty()) {
        SetProblem(problem);
        return;
    }
    accept();
}

// The player is set only when the current combo entry carries a name and an exec string; the
// entries with empty data leave the player list unchanged. The data file is saved only if
// ApplySetup reported no error, and a failed save returns its reason from SaveError.
bool fmSetup::Apply(QString& error)
{
    SetupChoice choice;
    choice.drives = Rows();
    choice.exportName = m_exportName;
    choice.exportBytes = m_exportBytes;
    choice.recordingFolder = m_folder->text().trimmed();
    const QStringList app = m_player->currentData().toStringList();
    if (app.size() == 2) {
        choice.playerName = app.at(0);
        choice.playerCommand = app.at(1);
    }
    ClassPref3& pref = AppPref();
    error = ApplySetup(choice, pref, platform::RegistryFolder());
    if (!error.isEmpty()) return false;
    if (!pref.Save()) {
        error = QStringLiteral("データファイルを保存できません: %1").arg(pref.SaveError());
        return false;
    }
    return true;
}
