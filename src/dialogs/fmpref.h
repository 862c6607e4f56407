// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/core/prefsettings.h"
#include "players/playerboxes.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QWidget;

// 環境設定: every setting of the data file edited in one window. It works on copies: Start
// fills the controls, only OK writes them back and saves.
class fmPref final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fmPref)

  public:
    // Builds the child controls only; the settings reach them through Start, so a new window stays
    // unfilled until Start runs.
    explicit fmPref(QWidget* parent = nullptr);
    ~fmPref() override;

    // "OK" after OK, "Cancel" after キャンセル or the close box.
    QString PushedButtonCaption;
    // Fills the controls from the settings; before every showing.
    void Start();

    // The click handlers are public, so code outside the class can run each one just as a click on
    // its button would.
    void BtOK_Click();
    void BtCancel_Click();
    void BtDelFolder_Click();
    void BtAddExt_Click();
    void BtDelExt_Click();
    void BtPlayerAdd_Click();
    void BtPlayerOverwrite_Click();
    void BtPlayerDelete_Click();
    void BtRegSearch_Click();
    void LiPlayer_Click();
    void LiPlayer_DblClick(QListWidgetItem* item);

    // Drops of host paths, as the drag and drop handlers run them.
    bool FolderDropAllowed(const QStringList& hostPaths) const;
    void DropFolders(const QStringList& hostPaths);
    void DropPlayerFiles(const QStringList& hostPaths);

    // Read-only access to the player list inside m_settings, the copy the controls edit, so a
    // caller can inspect it without reading the list widget.
    const WorkPlayerList& WorkPlayers() const { return m_settings.Players; }
    // Notices (a missing association); tests answer in its place.
    std::function<void(const QString&)> message;

    QTabWidget* SSTab1 = nullptr;
    QLineEdit* TxDefFolder = nullptr;
    QListWidget* LiFolders = nullptr;
    QPushButton* BtDelFolder = nullptr;
    QListWidget* LiExt = nullptr;
    QPushButton* BtAddExt = nullptr;
    QPushButton* BtDelExt = nullptr;
    QLineEdit* TxExt = nullptr;
    QLineEdit* TxUpdateTime = nullptr;
    QScrollBar* HScLoad = nullptr;
    QLabel* LaLoadRate = nullptr;
    QListWidget* LiPlayer = nullptr;
    QPushButton* BtPlayerAdd = nullptr;
    QPushButton* BtPlayerOverwrite = nullptr;
    QPushButton* BtPlayerDelete = nullptr;
    QCheckBox* ChDefExecute = nullptr;
    QLineEdit* TxPlayerName = nullptr;
    QLineEdit* TxPlayerOption = nullptr;
    QLineEdit* TxPlayerExt = nullptr;
    QPushButton* BtRegSearch = nullptr;
    QCheckBox* ChViewOpt0 = nullptr;
    QCheckBox* ChPlayQuit = nullptr;
    QCheckBox* ChRemoteSwitchRequest = nullptr;
    QCheckBox* ChTree1FullPath = nullptr;
    QCheckBox* ChBakini = nullptr;
    QCheckBox* ChShortDisp = nullptr;
    QCheckBox* ChLearnFromFiles = nullptr; // "Setting"/"LearnFromFiles"
    // One font name box and one size box for each of three font slots; the empty braces set all
    // six pointers to null until the controls are built.
    QComboBox* CoFontName[3] = {};
    QLineEdit* TxFontSize[3] = {};
    QPushButton* BtOK = nullptr;
    QPushButton* BtCancel = nullptr;
    QWidget* PiDum = nullptr;

  protected:
    // Both closeEvent and reject are overridden, so the close box and the cancel path can reach
    // the same handling as the キャンセル button.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateFoldersTab(QWidget* page);
    void CreatePlayersTab(QWidget* page);
    void CreateOtherTab(QWidget* page);
    void CreateViewTab(QWidget* page);
    void FillPlayerList();
    QString PlayerText(qint32 index) const;
    // The layout helpers all take left and top as doubles; the ones that make a control also
    // create it under the given parent, name it and return it.
    void Place(QWidget* w, double left, double top, double width, double height);
    QLabel* Label(QWidget* parent, const QString& name, const QString& text, double left, double top);
    QCheckBox* Check(QWidget* parent, const QString& name, const QString& text, double left, double top);
    QGroupBox* Frame(QWidget* parent, const QString& name, const QString& text, double left, double top,
                     double width, double height);
    QPushButton* Button(QWidget* parent, const QString& name, const QString& text, double left, double top,
                        double width, double height);
    void FitInParent(QWidget* w, double left, double top);

    // The working copy that the dialog edits; WorkPlayers exposes its Players member and the drop
    // handlers change it without saving.
    PrefSettings m_settings;
    PlayerBoxes m_playerBoxes;
    double m_tx = 15;
    double m_ty = 15;
};
