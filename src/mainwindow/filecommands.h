// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class Catalogue;
class FileListView;
class QWidget;
class fmEdit;
struct VideoRec;

// The commands of the file list's menu that act on the files themselves: rename in place,
// change of extension, delete, showing a file in the file manager, its properties, and the
// editor of a recording's length and channel.
class FileCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileCommands)

  public:
    // The window is the parent of the editor.
    FileCommands(QWidget* window, Catalogue& catalogue, FileListView& list);
    ~FileCommands() override;

    // The message box (text, type) -> button; tests answer in its place.
    std::function<qint32(const QString&, qint32)> ShowMsg;

    // The extension submenu from the data file (the window's load).
    void BuildExtMenu();

    void mnuExec_Rename_Click();
    // path: the record's full path when the edit began; the edit renames that record only.
    void ListView1_AfterLabelEdit(int tag, const QString& text, const QString& path = QString());
    void mnuExec_Exts_Click(int index);
    void mnuExec_Delete_Click();
    void mnuExec_OpenFolder_Click();
    void mnuExec_OpenFolderEx_Click();
    void mnuExec_Property_Click();
    void mnuExec_Edit_Click();

    // Loaded at its first use.
    fmEdit* Editor();

    // Renames a run that ended left under way (at the load, after the records are read).
    void ResumeRenames();

  private:
    struct DeleteTarget
    {
        int tag;
        QString folder;
        QString fileName;
    };
    // Each command returns at once; its drive's answer is applied when it comes.
    void RenameVideoFile(int tag, const QString& name);
    void DeleteNext(const std::shared_ptr<QList<DeleteTarget>>& targets);
    // The record of a tag if it still is the file captured at the start, else that file's
    // record wherever it is now; nullptr when it is gone.
    VideoRec* RecordOf(int tag, const QString& folder, const QString& fileName);
    // use gets the host path of the row's file once its drive has answered.
    void WithHostPath(int tag, std::function<void(const QString&)> use);
    // The file is no longer there: its records (the row tag's, the catalogue's) are marked gone
    // and their rows go.
    void Gone(int tag, const QString& folder, const QString& fileName);

  public:
    // Why a delete failed, for the user.
    static QString DeleteFailure(const QString& folder, const QString& fileName, int error);

  private:
    QWidget* m_window;
    Catalogue& m_catalogue;
    FileListView& m_list;
    QStringList m_extCaptions;
    QPointer<fmEdit> m_editor;
};
