// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QWidget;

// The folder chooser of the slow move and copy commands. Callers set the properties, call
// Show and read FolderPath back when it returned true.
class ClassFolderDialog final
{
  public:
    QWidget* OwnerWindow = nullptr;
    QString Caption;
    QString Prompt;
    QString RootPath;
    // In: the folder selected at first. Out, after a true Show: the chosen folder, a drive root
    // as "D:\", any deeper folder without a trailing "\".
    QString FolderPath;
    QString DisplayName() const { return m_displayName; }

    // True when the user chose a folder with OK; false on cancel (FolderPath unchanged).
    bool Show();

    // Tests choose a folder here instead of a user: when set, Show calls it in place of the
    // dialog, and its result (and any FolderPath it sets) is Show's.
    static std::function<bool(ClassFolderDialog&)>& TestChooser();

  private:
    QString m_displayName;
};

// The program's one instance, created on first use.
ClassFolderDialog& FolderPicker();
