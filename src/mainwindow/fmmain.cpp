// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/fmmain.h"

#include "dialogs/fmdde.h"
#include "dialogs/fmsetup.h"
#include "foundation/apppref.h"
#include "foundation/capture.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "foundation/module1.h"
#include "foundation/regaccess.h"
#include "mainwindow/capacitypanel.h"
#include "mainwindow/datafilenotice.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/filemedia.h"
#include "mainwindow/filelistfilter.h"
#include "mainwindow/filelistmodel.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/filterbar.h"
#include "mainwindow/folderlisting.h"
#include "ui/fontfamily.h"
#include "mainwindow/listheaderedge.h"
#include "mainwindow/listmenu.h"
#include "mainwindow/optionscommand.h"
#include "mainwindow/mainlayout.h"
#include "mainwindow/mainmenu.h"
#include "mainwindow/pimover.h"
#include "mainwindow/setuphint.h"
#include "mainwindow/statuspanels.h"
#include "ui/twips.h"
#include "mainwindow/windowframe.h"
#include "mainwindow/windowkeys.h"
#include "platform/diskcalls.h"
#include "platform/registry.h"
#include "session/appsession.h"
#include "players/playback.h"
#include "players/playermenus.h"
#include "trees/cdtree.h"
#include "shrink/core/shrinkqueue.h"
#include "shrink/shrinkcommands.h"
#include "slowcopy/slowcopycommands.h"
#include "trees/drivetree.h"
#include "trees/favouritestree.h"
#include "trees/recordingtree.h"
#include "trees/treetabs.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

const QString Setting = QStringLiteral("Setting");
const QString DefaultFontName = QStringLiteral("ＭＳ Ｐゴシック");

// Quiet unless asked for (QT_LOGGING_RULES="tolmaris.handoff.info=true"): the test of a
// second start sees the first copy take it.
Q_LOGGING_CATEGORY(lcHandOff, "tolmaris.handoff", QtWarningMsg)

// The designed place of the window, in twips.
constexpr double DesignLeft = 1140, DesignTop = 1920, DesignWidth = 9015, DesignHeight = 3705;
constexpr double DesignMoverLeft = 2340;

struct FontKeys
{
    const char* name;
    const char* size;
    const char* defaultSize;
    const char* stored;
};
constexpr FontKeys FontTable[3] = {
    {"LeargeName", "LeargeSize", "18", "large"},
    {"MiddleName", "MiddleSize", "12", "middle"},
    {"SmallName", "SmallSize", "9", "small"},
};

} // namespace

fmMain::fmMain(AppSession& session, QWidget* parent, Start start)
    : QMainWindow(parent), m_session(session), m_engine(session.Records())
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Tolmaris"));
    m_tx = Twips::PerPixelX();
    m_ty = Twips::PerPixelY();
    if (start == Start::ReadAhead) {
        m_readAhead = true;
        ReadAhead();
    }
    CreateControls();
    WireEngine();
    WireMenus();
    m_frame = new WindowFrame(this, QSize(Twips::ToPixels(MainLayout::MinWidth, m_tx),
                                          Twips::ToPixels(MainLayout::MinHeight, m_ty)));
    m_fileCommands = new FileCommands(this, m_engine, *m_listView1);
    connect(this, &fmMain::DeleteCalled, m_fileCommands, &FileCommands::mnuExec_Delete_Click);
    auto* slowCopy = new SlowCopyCommands(this, m_engine, *m_listView1, m_listMenu->mnuExec_Move,
                                          m_listMenu->mnuExec_Copy);
    connect(m_listView1, &FileListView::FillDestinationMenusRequested, slowCopy,
            &SlowCopyCommands::FillDestinationMenus);
    SetCopier([slowCopy] { return slowCopy->Copying(); }, [slowCopy] { slowCopy->CancelCopy(); });
    m_shrink = new ShrinkCommands(this, m_engine, *m_listView1, ShrinkQueue::DefaultListFile());
    connect(m_listMenu, &ListMenu::ShrinkClicked, m_shrink, &ShrinkCommands::mnuExec_Shrink_Click);
    connect(m_menu->mnuEdit_Shrink, &QAction::triggered, m_shrink, &ShrinkCommands::mnuExec_Shrink_Click);
    auto* options = new OptionsCommand(this, m_players, m_ssTab1->TreeView3(), [this] { SSTab1_Click(); });
    connect(this, &fmMain::OptionsRequested, options, &OptionsCommand::mnuTools_Option_Click);
    m_media = new FileMedia(this, m_engine, m_session.Media(), m_session.Learner(), m_listView1,
                            m_folderListing.get(), m_statusBar1);
    move(Twips::ToPixels(DesignLeft, m_tx), Twips::ToPixels(DesignTop, m_ty));
    m_frame->SetOuterSize(QSize(Twips::ToPixels(DesignWidth, m_tx), Twips::ToPixels(DesignHeight, m_ty)));
}

fmMain::~fmMain()
{
    delete m_media;
    m_media = nullptr;
    // The catalogue outlives the window: nothing of the window may be reached through it.
    m_engine.sink = nullptr;
}

void fmMain::CreateControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("fmMainClient"));
    setCentralWidget(m_client);
    m_client->installEventFilter(this);

    m_ssTab1 = new TreeTabs(m_client);
    m_piMover = new PiMover(m_client);
    m_piMover->SetTwipsPerPixel(m_tx, m_ty);
    m_listView1 = new FileListView(m_client);
    m_listView1->setObjectName(QStringLiteral("ListView1"));
    ListHeaderEdge::Install(m_listView1);
    m_listMenu = new ListMenu(this);
    m_listView1->SetListMenu(m_listMenu);
    m_listView1->SetCatalogue(&m_engine);
    m_filterBar = new FilterBar(m_listView1, m_client);
    m_capacity = new CapacityPanel(m_client, m_tx, m_ty);
    m_statusBar1 = new StatusPanels(m_client, m_tx);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(1000);

    m_menu = new MainMenu(menuBar(), m_listMenu);
    PlayerMenus::Menus playerMenus;
    playerMenus.defaultPlayers = m_menu->mnuExec_PlayerSelect;
    playerMenus.editPlayers = m_menu->mnuTools_EditPlayer;
    playerMenus.addPlayer = m_menu->mnuExec_PlayerAdd;
    playerMenus.playAs = [menu = m_listMenu](const QStringList& captions) {
        menu->SetPlayers(captions);
        return menu->mnuExec_Players();
    };
    m_players = new PlayerMenus(std::move(playerMenus), this);
    m_playback = new Playback(this, m_engine, *m_listView1, m_players);
    connect(this, &fmMain::PlayFileCalled, m_playback, &Playback::PlayFile);
    connect(m_listMenu, &ListMenu::PlayerClicked, m_playback, &Playback::PlayWith);
    m_ssTab1->TreeView1()->SetMenu(m_menu->mnuTree1);
    m_ssTab1->TreeView2()->SetMenu(m_menu->mnuTree2);
    m_ssTab1->TreeView3()->SetMenu(m_menu->mnuTree3);
    m_folderListing = std::make_unique<FolderListing>(m_engine, *m_listView1);
    m_folderListing->currentTab = [this] { return m_ssTab1->Tab(); };
    m_folderListing->setExprolerPath = [this](const QString& path) { ExprolerPath = path; };

    WindowKeys::Actions keys;
    keys.showListMenu = [this] {
        if (m_listView1->CurrentRow() >= 0) m_listView1->ShowListMenu();
    };
    keys.playFileInverted = [this] {
        QuitInvert = 1;
        PlayFile();
        QuitInvert = 0;
    };
    keys.playFile = [this] { PlayFile(); };
    keys.font = [this](int size) { FontCommand(FontSize(size)); };
    keys.focusList = [this] {
        if (m_listView1->isVisible()) m_listView1->setFocus();
    };
    keys.showTab = [this](int tab) { ShowTabFromKey(tab); };
    keys.deleteFiles = [this] {
        if (m_listMenu->mnuExec_Delete)
            m_listMenu->mnuExec_Delete->trigger();
        else
            mnuExec_Delete_Click();
    };
    keys.showFilter = [this] {
        if (m_listView1->isVisible()) m_filterBar->Open();
    };
    m_keys = new WindowKeys(this, std::move(keys));
}

void fmMain::WireEngine()
{
    connect(&m_engine, &Catalogue::StatusChanged, this, [this](int panel, const QString& text) {
        if (panel == 2) {
            m_fileCountText = text;
            ShowFileCount();
            return;
        }
        m_statusBar1->SetText(panel, text);
    });
    connect(m_listView1->Filter(), &FileListFilter::CountChanged, this, [this] {
        if (m_fileCountFiltered || m_listView1->FilterActive()) ShowFileCount();
    });
    connect(m_filterBar, &FilterBar::Toggled, this, &fmMain::Form_Resize);
    connect(&m_engine, &Catalogue::CapacityChanged, m_capacity, &CapacityPanel::Show);
    m_engine.sink = m_listView1;

    connect(m_timer1, &QTimer::timeout, this, &fmMain::Timer1_Timer);
    if (auto* calls = platform::DiskCalls::Current()) {
        connect(calls, &platform::DiskCalls::DriveNotAnswering, this,
                [this] { m_statusBar1->SetText(1, Catalogue::NotAnsweringText()); });
        // What was skipped while the drive was held is read again now.
        connect(calls, &platform::DiskCalls::DriveAnswering, this, [this] {
            m_statusBar1->SetText(1, Catalogue::NotAnsweringText());
            if (m_ssTab1->Tab() == 0) QTimer::singleShot(0, this, [this] { m_engine.UpdateAll(true); });
        });
        // The window keeps answering while a drive is slow; the pointer tells that work is going on.
        connect(calls, &platform::DiskCalls::Waiting, this, [this](bool busy) {
            if (busy)
                setCursor(Qt::BusyCursor);
            else
                unsetCursor();
            m_listView1->Model()->SetDiskWaiting(busy);
        });
    }
    connect(m_ssTab1, &TreeTabs::TabClick, this, &fmMain::SSTab1_Click);
    connect(m_ssTab1->TreeView1(), &RecordingTree::NodeClick, this, &fmMain::TreeView1_NodeClick);
    connect(m_ssTab1->TreeView1(), &RecordingTree::FocusListRequested, this,
            [this] { m_listView1->setFocus(); });
    connect(m_ssTab1->TreeView2(), &DriveTree::MemoryFolderRequested, m_ssTab1->TreeView3(),
            &FavouritesTree::MemoryFolder);
    connect(m_ssTab1->TreeView2(), &DriveTree::AddFolderRequested, m_ssTab1->TreeView1(),
            &RecordingTree::AddFolder);
    connect(m_ssTab1->TreeView3(), &FavouritesTree::FolderChosen, this,
            [this](const QString& path) { m_folderListing->clsDTree_Change(path); });
    connect(m_piMover, &PiMover::Dragged, this, &fmMain::MoveSplitter);

    connect(m_listView1, &FileListView::PlayFileRequested, this, &fmMain::PlayFile);
    connect(m_listView1, &FileListView::TreeFocusRequested, this, [this] {
        if (TreeViewMode == 0) mnuView_TreeView_Click();
        FocusTreeOfTab();
    });
    connect(m_listView1, &FileListView::Timer1StopRequested, m_timer1, &QTimer::stop);
    connect(m_listView1, &FileListView::Timer1StartRequested, m_timer1, qOverload<>(&QTimer::start));
    connect(m_listMenu, &ListMenu::PlayClicked, this, &fmMain::PlayFile);
    connect(m_listMenu, &ListMenu::ReSearchClicked, this, [this] { m_engine.ReSearch(); });
    connect(m_listMenu, &ListMenu::DeleteClicked, this, &fmMain::mnuExec_Delete_Click);
}

void fmMain::WireMenus()
{
    connect(m_menu->mnuFile_Exit, &QAction::triggered, this, &QWidget::close);
    connect(m_menu->mnuView_TreeView, &QAction::triggered, this, &fmMain::mnuView_TreeView_Click);
    connect(m_menu->mnuView_Font_Large, &QAction::triggered, this, [this] { FontCommand(FontLarge); });
    connect(m_menu->mnuView_Font_Middle, &QAction::triggered, this, [this] { FontCommand(FontMiddle); });
    connect(m_menu->mnuView_Font_Small, &QAction::triggered, this, [this] { FontCommand(FontSmall); });
    connect(m_menu->mnuView_Update, &QAction::triggered, this, &fmMain::mnuView_Update_Click);
    connect(m_menu->mnuTools_Option, &QAction::triggered, this, &fmMain::OptionsRequested);
    connect(m_menu->mnuTools_Setup, &QAction::triggered, this, &fmMain::ShowSetup);
    connect(m_statusBar1, &StatusPanels::PanelClicked, this, [this](int panel) {
        if (panel == 3 && m_setupNeeded && m_statusBar1->Text(3).startsWith(SetupHint::Prefix())) ShowSetup();
    });
    connect(m_statusBar1, &StatusPanels::Panel1Resized, this, &fmMain::Form_Resize);
    connect(m_menu->mnuHelp_Version, &QAction::triggered, this, &fmMain::ShowAbout);
}

void fmMain::SetCopier(std::function<bool()> busy, std::function<void()> cancel)
{
    m_copierBusy = std::move(busy);
    m_copierCancel = std::move(cancel);
}

QString fmMain::RecorderFolder() const
{
    return ReadRegValue(RegRoot::CurrentUser, QString::fromLatin1(Capture::SchedulerKey),
                        QString::fromLatin1(Capture::SchedulerDirectory))
        .toText();
}

void fmMain::Form_Load()
{
    ClassPref3& pref = AppPref();
    // Folders read ahead serve the load's own searches only.
    const auto dropPrefetched = qScopeGuard([this] { m_engine.DropPrefetched(); });
    // The drive tree, made once.
    if (!m_clsDTree) {
        m_clsDTree = new cDTree(this);
        connect(m_clsDTree, &cDTree::Change, this,
                [this](const QString& path) { m_folderListing->clsDTree_Change(path); });
    }
    // The data file and its drives.
    pref.Load();
    ApplyDriveMap();
    // Channel abbreviations; the read ahead unless the window was made with it.
    m_engine.ReadChannelKeys();
    if (!std::exchange(m_readAhead, false)) ReadAhead();
    // Slow-copy submenus: visible as designed; no value hides them.
    if (pref.GetText(Setting, QStringLiteral("EnabledCopy"), QStringLiteral("Yes")) == u"Yes") {
        if (m_listMenu->mnuExec_Copy) m_listMenu->mnuExec_Copy->menuAction()->setVisible(true);
        if (m_listMenu->mnuExec_Move) m_listMenu->mnuExec_Move->menuAction()->setVisible(true);
    }
    // List columns.
    m_listView1->SetupColumns();
    // Window position.
    RestoreWindowPos();
    // Twips per pixel.
    m_tx = Twips::PerPixelX();
    m_ty = Twips::PerPixelY();
    m_piMover->SetTwipsPerPixel(m_tx, m_ty);
    // Players.
    m_players->LoadPlayers();
    // Extension submenu.
    m_fileCommands->BuildExtMenu();
    // Font size.
    const QString fontSize = pref.GetText(Setting, QStringLiteral("ViewFontSize"), QStringLiteral("small"));
    if (fontSize == u"large")
        FontCommand(FontLarge);
    else if (fontSize == u"middle")
        FontCommand(FontMiddle);
    else if (fontSize == u"small")
        FontCommand(FontSmall);
    // The catalogue's records.
    m_engine.ReadDataSection();
    // Renames a run that ended left under way follow their files.
    m_fileCommands->ResumeRenames();
    // Favourites tree.
    m_ssTab1->TreeView3()->BuildFavouritesTree(Module1::FullPathMode == 1);
    // Sort order, nothing selected.
    m_listView1->RestoreSort();
    m_listView1->DeselectAll();
    m_listView1->ClearCurrentRow();
    // Explorer and display paths.
    ExprolerPath = pref.GetText(Setting, QStringLiteral("ExprolerPath"), QString());
    m_engine.DisplayPath = pref.GetText(Setting, QStringLiteral("DisplayPath"), QString());
    // The status bar has no border.
    // Tree pane shown or not.
    TreeViewMode = WholeNumber(pref.GetSetting(Setting, QStringLiteral("TreeViewMode"), 1));
    // Tree pane width; one too narrow hides the pane.
    const QVariant tabWidth = pref.GetSetting(Setting, QStringLiteral("TabWidth"), DesignMoverLeft);
    m_moverLeft =
        tabWidth.typeId() == QMetaType::QString ? LeadingNumber(tabWidth.toString()) : tabWidth.toDouble();
    if (!std::isfinite(m_moverLeft)) m_moverLeft = DesignMoverLeft;
    if (m_moverLeft < PiMover::MinLeft) TreeViewMode = 0;
    // The view menu's tree pane check.
    m_menu->mnuView_TreeView->setChecked(TreeViewMode != 0);
    // Current tab: a stored tab outside the three is read as the first.
    int tab = WholeNumber(pref.GetSetting(Setting, QStringLiteral("SSTab"), 0));
    if (tab < 0 || tab > 2) tab = 0;
    {
        const QSignalBlocker blocker(m_ssTab1);
        m_ssTab1->SetTab(tab);
    }
    // The rows of the load's searches (this one and the first search below) reach the list at once.
    m_listView1->HoldFlushes(true);
    SSTab1_Click();
    // Automatic refresh time and the clock.
    m_engine.LoadAutoUpdateTime();
    m_timer1->setInterval(1000);
    // A first start tells what it needs to find the recordings, where the third panel is free.
    ShowSetupHint();
    m_loaded = true;
    Form_Resize();
    // The first search, on the catalogue's tab only.
    if (m_ssTab1->Tab() != 0) {
        m_listView1->HoldFlushes(false);
        return;
    }
    // The window is shown while this search, which can take long on a big catalogue, reads the
    // disks; a close meanwhile stops it.
    show();
    connect(
        &m_engine, &Catalogue::SearchEnded, this,
        [this] {
            m_listView1->HoldFlushes(false);
            m_listView1->DeselectAll();
            m_listView1->ClearCurrentRow();
        },
        Qt::SingleShotConnection);
    m_engine.UpdateAll(false);
}

// The first search lists the recording folders and reads the logs; the data file and the
// window need not wait for that.
void fmMain::ReadAhead()
{
    m_engine.PrefetchFolders();
    m_engine.PrefetchLogs();
}

void fmMain::RestoreWindowPos()
{
    WindowPos pos;
    if (!ParseWindowPos(AppPref().GetText(QStringLiteral("Window"), QStringLiteral("Main"), QString()), pos))
        return;
    const auto finite = [](float v) { return std::isfinite(v) ? double(v) : 0.0; };
    if (Twips::PositionsKnown())
        move(Twips::ToPixels(finite(pos.left), m_tx), Twips::ToPixels(finite(pos.top), m_ty));
    m_frame->SetOuterSize(
        QSize(Twips::ToPixels(finite(pos.width), m_tx), Twips::ToPixels(finite(pos.height), m_ty)));
}

void fmMain::SaveWindowPos()
{
    const QPointF place = Twips::PlaceToSave(this, QStringLiteral("Main"), QPointF(DesignLeft, DesignTop));
    const QString value = QStringList{SingleText(place.x()), SingleText(place.y()),
                                      SingleText(m_frame->OuterSize().width() * m_tx),
                                      SingleText(m_frame->OuterSize().height() * m_ty)}
                              .join(u',');
    AppPref().SaveSetting(QStringLiteral("Window"), QStringLiteral("Main"), value);
}

void fmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (isMinimized()) return;
    // The minimum size rule; the window manager gets the same limits through minimumSize.
    const int minW = m_frame->MinimumInner().width();
    const int minH = m_frame->MinimumInner().height();
    if (width() < minW || height() < minH) resize(qMax(width(), minW), qMax(height(), minH));
}

bool fmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        Form_Resize();
    return QMainWindow::eventFilter(watched, event);
}

void fmMain::Form_Resize()
{
    if (isMinimized()) return;
    MainLayoutInput in;
    in.scaleWidth = m_client->width() * m_tx;
    in.scaleHeight = m_client->height() * m_ty;
    in.tx = m_tx;
    in.ty = m_ty;
    in.statusBarHeight = StatusPanels::Height;
    in.treePane = TreeViewMode != 0;
    in.panel1Width = m_statusBar1->Panel1WidthNow();
    in.panel2Width = m_statusBar1->Panel2WidthNow();
    // The bar keeps its limits at every layout, or a narrow window would push the list out of
    // sight. Before the window is shown its inner area has no real size yet.
    if (in.treePane && m_client->isVisible()) m_moverLeft = PiMover::ClampLeft(m_moverLeft, in.scaleWidth);
    in.moverLeft = m_moverLeft;
    // The bar's paint keeps it 8 pixels wide.
    in.moverWidth = 8 * m_tx;
    const MainLayoutResult r = MainLayout::Compute(in);

    const auto place = [this](QWidget* w, const QRectF& t) {
        w->setGeometry(Twips::ToPixels(t.left(), m_tx), Twips::ToPixels(t.top(), m_ty),
                       qMax(0, Twips::ToPixels(t.width(), m_tx)), qMax(0, Twips::ToPixels(t.height(), m_ty)));
    };
    m_ssTab1->setVisible(in.treePane);
    m_piMover->setVisible(in.treePane);
    if (in.treePane) {
        QRectF mover = r.piMover;
        mover.setWidth(in.moverWidth);
        place(m_piMover, mover);
        place(m_ssTab1, r.ssTab1);
    }
    place(m_listView1, r.listView1);
    // The filter bar, while shown, takes its height from the bottom of the list.
    if (!m_filterBar->isHidden()) {
        const QRect list = m_listView1->geometry();
        const int height = qMin(m_filterBar->sizeHint().height(), list.height() / 2);
        m_listView1->setGeometry(list.adjusted(0, 0, 0, -height));
        m_filterBar->setGeometry(list.left(), list.bottom() + 1 - height, list.width(), height);
    }
    place(m_capacity->Picture2(), r.picture2);
    place(m_capacity->Picture1(), r.picture1);
    place(m_capacity->Picture3(), r.picture3);
    // The status bar keeps to the bottom edge by itself.
    place(m_statusBar1,
          QRectF(0, in.scaleHeight - StatusPanels::Height, in.scaleWidth, StatusPanels::Height));
    m_statusBar1->SetPanel3Width(r.panel3Width);
}

void fmMain::ShowFileCount()
{
    m_fileCountFiltered = m_listView1->FilterActive();
    const QString text = m_fileCountFiltered
                             ? ListFilter::CountText(m_listView1->RowCount(), m_listView1->TotalRowCount())
                             : m_fileCountText;
    m_statusBar1->SetText(2, text);
    m_statusBar1->SetTip(2, m_fileCountFiltered ? text : QString());
    // Wide enough for any count of the rows there are, so that the panel keeps still while typing.
    const int total = m_listView1->TotalRowCount();
    const double width = m_fileCountFiltered
                             ? qMax(StatusPanels::Panel2Width,
                                    m_statusBar1->Panel2TextWidth(ListFilter::CountText(total, total)))
                             : StatusPanels::Panel2Width;
    if (width != m_statusBar1->Panel2WidthNow()) {
        m_statusBar1->SetPanel2Width(width);
        Form_Resize();
    }
}

void fmMain::MoveSplitter(double deltaTwips)
{
    m_moverLeft = PiMover::ClampLeft(m_moverLeft + deltaTwips, m_client->width() * m_tx);
    Form_Resize();
}

void fmMain::mnuView_TreeView_Click()
{
    if (TreeViewMode != 0) {
        TreeViewMode = 0;
        m_menu->mnuView_TreeView->setChecked(false);
    } else {
        TreeViewMode = -1;
        m_menu->mnuView_TreeView->setChecked(true);
    }
    Form_Resize();
}

void fmMain::FontCommand(FontSize size)
{
    const FontKeys& keys = FontTable[size];
    m_menu->mnuView_Font_Large->setChecked(size == FontLarge);
    m_menu->mnuView_Font_Middle->setChecked(size == FontMiddle);
    m_menu->mnuView_Font_Small->setChecked(size == FontSmall);

    const ClassPref3& pref = AppPref();
    const QString name =
        pref.GetText(QStringLiteral("Font"), QString::fromLatin1(keys.name), DefaultFontName);
    const double points = LeadingNumber(pref.GetText(QStringLiteral("Font"), QString::fromLatin1(keys.size),
                                                     QString::fromLatin1(keys.defaultSize)));
    const QString family = FontFamily::Resolve(name);
    for (QWidget* w :
         {static_cast<QWidget*>(m_listView1), static_cast<QWidget*>(m_ssTab1->TreeView1()),
          static_cast<QWidget*>(m_ssTab1->TreeView2()), static_cast<QWidget*>(m_ssTab1->TreeView3())}) {
        QFont font = w->font();
        font.setFamily(family);
        // A size that is no size keeps the one before.
        if (std::isfinite(points) && points > 0) font.setPointSizeF(qMin(points, 1638.0));
        w->setFont(font);
    }
    AppPref().SaveSetting(Setting, QStringLiteral("ViewFontSize"), QString::fromLatin1(keys.stored));
}

void fmMain::SSTab1_Click()
{
    if (m_engine.InTimer || m_engine.InUpdate) return;
    const int tab = m_ssTab1->Tab();
    for (int i = 0; i < 3; ++i)
        m_ssTab1->Tree(i)->setVisible(i == tab);
    switch (tab) {
    case 0:
        m_timer1->start();
        BuildRecordingTree();
        break;
    case 1:
        m_timer1->stop();
        ShowDriveTree();
        break;
    case 2:
        m_timer1->stop();
        ShowFavouritesTree();
        break;
    default:
        return;
    }
    FocusTreeOfTab();
}

void fmMain::FocusTreeOfTab()
{
    QWidget* tree = m_ssTab1->Tree(m_ssTab1->Tab());
    if (tree && tree->isVisible()) tree->setFocus();
}

void fmMain::BuildRecordingTree()
{
    if (m_engine.ffList().Mode != ListMode::Catalogue) m_engine.ShowCatalogue();
    m_ssTab1->TreeView1()->Build(m_engine.DisplayPath, RecorderFolder(), Module1::FullPathMode == 1);
}

void fmMain::ShowDriveTree()
{
    m_engine.PutCatalogueAside(ListMode::DriveFolder);
    if (!m_clsDTree) return;
    m_folderListing->clsDTree_Change(m_ssTab1->TreeView2()->ShowDriveTree(*m_clsDTree, ExprolerPath));
}

void fmMain::ShowFavouritesTree()
{
    m_engine.PutCatalogueAside(ListMode::Favourite);
    m_ssTab1->TreeView3()->ShowFavouritesTree();
}

void fmMain::TreeView1_NodeClick(const QString& displayPath)
{
    m_listView1->hide();
    m_engine.NodeClick(displayPath);
    m_listView1->show();
    m_listView1->DeselectAll();
    m_listView1->ClearCurrentRow();
}

void fmMain::ShowTabFromKey(int tab)
{
    if (TreeViewMode == 0) mnuView_TreeView_Click();
    m_ssTab1->SetTab(tab);
    QWidget* tree = m_ssTab1->Tree(tab);
    if (tree && tree->isVisible()) tree->setFocus();
}

void fmMain::Timer1_Timer()
{
    m_engine.TimerTick(m_ssTab1->Tab() == 0, std::max(m_timer1->interval() / 1000, 1));
    // Ticks that would only count are slept through: an idle window is not woken every second.
    m_timer1->setInterval(1000 * m_engine.TicksToRefresh());
}

void fmMain::ShowSetupHint()
{
    const SetupHint::Hint hint = SetupHint::Compute();
    m_setupNeeded = !hint.brief.isEmpty();
    m_statusBar1->SetText(3, hint.brief);
    m_statusBar1->SetTip(3, hint.full.isEmpty()
                                ? QString()
                                : hint.full + QStringLiteral("\nクリックすると初期設定を開きます。"));
}

void fmMain::ShowSetupIfNeeded()
{
    // What the load found, not a second look at the folders.
    if (m_setupNeeded) ShowSetup();
}

void fmMain::ShowSetup()
{
    if (m_setup) {
        m_setup->raise();
        m_setup->activateWindow();
        return;
    }
    m_setup = new fmSetup(this);
    m_setup->setAttribute(Qt::WA_DeleteOnClose);
    // Queued: the refresh lets events through, among them the dialog's own deletion.
    connect(m_setup, &QDialog::accepted, this, &fmMain::SetupChanged, Qt::QueuedConnection);
    connect(m_setup, &QDialog::finished, this, [this] { activateWindow(); });
    m_setup->open();
}

void fmMain::SetupChanged()
{
    // The set-up window wrote the data file, the drives and perhaps an export and a player.
    platform::ReloadRegistry();
    ApplyDriveMap();
    m_players->LoadPlayers();
    ShowSetupHint();
    if (m_ssTab1->Tab() == 0) {
        BuildRecordingTree();
        m_engine.UpdateAll(true);
    } else {
        mnuView_Update_Click();
    }
}

void fmMain::mnuView_Update_Click()
{
    switch (m_ssTab1->Tab()) {
    case 0:
        m_engine.UpdateAll(true);
        break;
    case 1:
        ShowDriveTree();
        break;
    case 2:
        ShowFavouritesTree();
        break;
    default:
        break;
    }
}

void fmMain::PlayFile()
{
    emit PlayFileCalled(QuitInvert);
}

void fmMain::mnuExec_Delete_Click()
{
    emit DeleteCalled();
}

void fmMain::ShowAbout()
{
    if (!m_about) m_about = new fmDDE(this);
    m_about->exec();
}

void fmMain::LinkExecute(const QString&)
{
    // A copy still loading has no window on screen yet: nothing to bring forward.
    if (!isVisible()) {
        qCInfo(lcHandOff, "hand-off received before the window is shown");
        return;
    }
    qCInfo(lcHandOff, "hand-off received; bringing the window forward");
    if (isMinimized()) showNormal();
    // To the top of the stack without taking the focus from whatever has it.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    raise();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

bool fmMain::Form_QueryUnload()
{
    // A copy still running: ended only if the user says so.
    if (m_copierBusy && m_copierBusy()) {
        if (!m_endingSession) {
            QMessageBox question(QMessageBox::Question, QStringLiteral("Tolmaris"),
                                 QStringLiteral("コピー中です。強制終了しますか？"),
                                 QMessageBox::Yes | QMessageBox::No, this);
            question.setDefaultButton(QMessageBox::No);
            m_closeQuestion = &question;
            const int answer = question.exec();
            m_closeQuestion = nullptr;
            // The session ended while the question was open: the closing goes on from there.
            if (m_endingSession) return false;
            if (answer != QMessageBox::Yes) return false;
        }
        if (m_copierCancel) m_copierCancel();
    }
    ClassPref3& pref = AppPref();
    // Window position.
    if (!isMinimized()) SaveWindowPos();
    // Players.
    m_players->SavePlayers();
    // Records: a refresh this close came through ends here, or the records of the folder it was
    // listing would be saved as gone. The catalogue's own records are written whatever the tab
    // strip shows (a tab change ignored during a refresh shows another tab over them).
    m_engine.StopSearch();
    m_engine.WriteDataSection(m_engine.CatalogueShown());
    // Column widths.
    pref.SaveSetting(Setting, QStringLiteral("ColumnHeaderWidth"), m_listView1->ColumnWidthsText());
    // The recorder's schedule folder, for the next start to compare.
    pref.SaveSetting(Setting, QStringLiteral("予約録画フォルダ"),
                     JoinPath(RecorderFolder(), QString::fromLatin1(Capture::ScheduleFolder)));
    // Tree pane, tab, paths and pane width.
    pref.SaveSetting(Setting, QStringLiteral("TreeViewMode"), QString::number(TreeViewMode));
    pref.SaveSetting(Setting, QStringLiteral("SSTab"), QString::number(m_ssTab1->Tab()));
    pref.SaveSetting(Setting, QStringLiteral("DisplayPath"), m_engine.DisplayPath);
    pref.SaveSetting(Setting, QStringLiteral("ExprolerPath"), ExprolerPath);
    pref.SaveSetting(Setting, QStringLiteral("TabWidth"), SingleText(m_moverLeft));
    // The data file.
    if (!pref.Save() && !pref.SaveError().isEmpty())
        DataFileNotice::SaveFailed(this, pref.SavePath(), pref.SaveError());
    // The drive tree.
    delete m_clsDTree;
    m_clsDTree = nullptr;
    return true;
}

void fmMain::EndSession()
{
    m_endingSession = true;
    // A question already open is answered by the session's end; its closing resumes below.
    if (m_closeQuestion) {
        m_closeQuestion->done(QMessageBox::No);
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    close();
}

void fmMain::closeEvent(QCloseEvent* event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    if (!Form_QueryUnload()) {
        event->ignore();
        return;
    }
    m_closed = true;
    m_timer1->stop();
    event->accept();
    if (m_endProgram) m_endProgram();
}
