// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/catalogue.h"
#include "dialogs/fmsetup.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class AppSession;
class CapacityPanel;
class FileCommands;
class ShrinkCommands;
class FileMedia;
class FilterBar;
class FolderListing;
class cDTree;
class FileListView;
class ListMenu;
class MainMenu;
class PiMover;
class Playback;
class PlayerMenus;
class QMessageBox;
class QTimer;
class StatusPanels;
class TreeTabs;
class WindowFrame;
class WindowKeys;
class fmDDE;

// The main window over the session's catalogue: it builds the list, the trees, the capacity
// panel and the menus and wires them to the session; their behaviour lives in their own classes.
class fmMain final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fmMain)

  public:
    enum FontSize
    {
        FontLarge = 0,
        FontMiddle = 1,
        FontSmall = 2
    };

    // ReadAhead: the data file is loaded and the drives are mapped, so the load's reading of the
    // recording folders and the recorder's logs can begin while the window is built.
    enum class Start
    {
        Plain,
        ReadAhead
    };

    explicit fmMain(AppSession& session, QWidget* parent = nullptr, Start start = Start::Plain);
    ~fmMain() override;

    // The load steps, in their order. Run once before the window is first shown.
    void Form_Load();
    // The resize arithmetic; also run after the splitter moves and the pane toggles.
    void Form_Resize();
    // The tab step of SSTab1 for the current tab.
    void SSTab1_Click();
    void mnuView_TreeView_Click();
    void FontCommand(FontSize size);
    void mnuView_Update_Click();
    // The set-up window, one at a time; OK brings the window in line with what it wrote.
    void ShowSetup();
    // At a start that finds nothing set up, the set-up window opens by itself.
    void ShowSetupIfNeeded();
    fmSetup* Setup() const { return m_setup; }
    // The running copy is asked to come forward by a second start; the text is ignored.
    void LinkExecute(const QString& commandText);
    // Drags of the splitter: the bar's left edge moves by delta twips within its limits.
    void MoveSplitter(double deltaTwips);

    // Commands of later work, routed through signals so that they can be attached.
    void PlayFile();
    void mnuExec_Delete_Click();

    // Called once the closing steps are done: ends the program.
    void SetEndProgram(std::function<void()> end) { m_endProgram = std::move(end); }
    // The slow copier's state for closing: busy, and how to stop it.
    void SetCopier(std::function<bool()> busy, std::function<void()> cancel);
    // The session ends (a signal, the session manager): nobody is there to answer, so a
    // running copy is cancelled as the closing question's Yes would, and the window closes.
    void EndSession();

    AppSession& Session() const { return m_session; }
    Catalogue& Engine() { return m_engine; }
    FileListView* ListView1() const { return m_listView1; }
    TreeTabs* SSTab1() const { return m_ssTab1; }
    PiMover* Mover() const { return m_piMover; }
    CapacityPanel* Capacity() const { return m_capacity; }
    StatusPanels* StatusBar1() const { return m_statusBar1; }
    FilterBar* ListFilterBar() const { return m_filterBar; }
    MainMenu* Menus() const { return m_menu; }
    ShrinkCommands* Shrinks() const { return m_shrink; }
    QTimer* Timer1() const { return m_timer1; }
    PlayerMenus* Players() const { return m_players; }
    Playback* Playing() const { return m_playback; }
    cDTree* clsDTree() const { return m_clsDTree; }
    FolderListing* Listing() const { return m_folderListing.get(); }
    FileMedia* Media() const { return m_media; }

    qint32 TreeViewMode = 1;
    QString ExprolerPath;
    // Set around PlayFile by Shift+Enter: inverts play-and-quit for that one play.
    qint32 QuitInvert = 0;
    double MoverLeft() const { return m_moverLeft; }
    double TwipsPerPixelX() const { return m_tx; }
    double TwipsPerPixelY() const { return m_ty; }

  signals:
    // PlayFile asked for; QuitInvert holds its value for this play.
    void PlayFileCalled(qint32 quitInvert);
    void DeleteCalled();
    void OptionsRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void WireEngine();
    void WireMenus();
    bool Form_QueryUnload();
    void ReadAhead();
    void RestoreWindowPos();
    void SaveWindowPos();
    void BuildRecordingTree();
    void ShowDriveTree();
    void ShowFavouritesTree();
    void TreeView1_NodeClick(const QString& displayPath);
    void ShowTabFromKey(int tab);
    void FocusTreeOfTab();
    void ShowAbout();
    void Timer1_Timer();
    void SetupChanged();
    void ShowSetupHint();
    void ShowFileCount();
    QString RecorderFolder() const;

    AppSession& m_session;
    Catalogue& m_engine;
    QWidget* m_client = nullptr;
    FileListView* m_listView1 = nullptr;
    ListMenu* m_listMenu = nullptr;
    TreeTabs* m_ssTab1 = nullptr;
    PiMover* m_piMover = nullptr;
    CapacityPanel* m_capacity = nullptr;
    StatusPanels* m_statusBar1 = nullptr;
    FilterBar* m_filterBar = nullptr;
    QString m_fileCountText; // the count as the last search gave it, shown while no filter is on
    bool m_fileCountFiltered = false;
    MainMenu* m_menu = nullptr;
    WindowKeys* m_keys = nullptr;
    WindowFrame* m_frame = nullptr;
    QTimer* m_timer1 = nullptr;
    fmDDE* m_about = nullptr;
    QPointer<fmSetup> m_setup;
    FileCommands* m_fileCommands = nullptr;
    PlayerMenus* m_players = nullptr;
    Playback* m_playback = nullptr;
    cDTree* m_clsDTree = nullptr;
    std::unique_ptr<FolderListing> m_folderListing;
    FileMedia* m_media = nullptr;
    ShrinkCommands* m_shrink = nullptr;

    double m_tx = 15;
    double m_ty = 15;
    double m_moverLeft = 2340;
    bool m_loaded = false;
    bool m_setupNeeded = false; // the hint of the last look asks for the set-up window
    bool m_readAhead = false;   // the load's reading began with the window
    bool m_closed = false;
    std::function<void()> m_endProgram;
    std::function<bool()> m_copierBusy;
    std::function<void()> m_copierCancel;
    bool m_endingSession = false;
    QMessageBox* m_closeQuestion = nullptr; // while the closing question is open
};
