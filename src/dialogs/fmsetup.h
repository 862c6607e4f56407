// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/setupcheck.h"

#include <QDialog>

#include <chrono>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class SetupWorker;

// Where the set-up window looks for mounted drives, and how long a folder may take to answer.
struct SetupSources
{
    QString mountsFile = QStringLiteral("/proc/self/mounts");
    QStringList mountParents; // empty: the desktop's folders for this user
    std::chrono::milliseconds deadline{3000};
};

// 初期設定: the capture PC's drives, its settings export and a player, set up in one window
// instead of in the data file. Every look at a folder or a file runs on its worker; OK writes
// the data file (and the export into "Registry"), Cancel leaves everything as it was.
class fmSetup final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fmSetup)

  public:
    using Sources = SetupSources;

    explicit fmSetup(QWidget* parent = nullptr, Sources sources = Sources());
    ~fmSetup() override;

    // What a drop or a chooser gives: a folder becomes a drive row, a file is taken as export.
    void AddDriveFolder(const QString& hostFolder);
    void TakeExport(const QString& hostPath);
    // Checks still running (the tests wait for none).
    int PendingChecks() const;

    // Tests answer the file and folder choosers here: given the caption and whether a folder is
    // asked for, the chosen host path or "" for cancel.
    static std::function<QString(const QString& caption, bool folder)>& TestChooser();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void BuildControls();
    void LoadDrives();
    void FindMounts();
    void LookAt(const QString& folder);
    void LoadPlayers();
    QList<SetupCheck::DriveRow> Rows() const;
    int AppendRow(const QString& drive, const QString& folder);
    void CheckRow(int row);
    void DrivesChanged();
    void ShowSummary();
    void ShowPath(QLabel* label, const QString& windowsPath);
    void CheckNamedFolder();
    QString PreferredDrive() const;
    QString Choose(const QString& caption, bool folder);
    void OnAdd();
    void OnBrowse();
    void OnRemove();
    void OnUseMount();
    void OnChooseExport();
    void OnOk();
    // "" when every folder is there and readable, else what is not.
    QString FolderProblem() const;
    bool Apply(QString& error);
    void SetProblem(const QString& text);

    Sources m_sources;
    SetupWorker* m_worker = nullptr;
    quint64 m_serial = 0;
    bool m_filling = false;

    QTableWidget* m_drives = nullptr;
    QListWidget* m_mounts = nullptr;
    QLabel* m_mountsNote = nullptr;
    QLabel* m_exportFile = nullptr;
    QLabel* m_exportProblem = nullptr;
    QLabel* m_recording = nullptr;
    QLabel* m_install = nullptr;
    QLabel* m_log = nullptr;
    QLabel* m_quality = nullptr;
    QLineEdit* m_folder = nullptr;
    QLabel* m_folderState = nullptr;
    QComboBox* m_player = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_ok = nullptr;

    // The export taken in this window, written into "Registry" by OK.
    QString m_exportName;
    QByteArray m_exportBytes;
    SetupCheck::ExportCheck m_export;
    // What the registry gave before this window.
    SetupCheck::ExportCheck m_registry;
};
