// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QEvent;
class QLineEdit;
class QObject;

// The boxes in which both player windows take a player: its name, its command line, and the
// extension whose associated command may fill the command line.
struct PlayerBoxes
{
    QLineEdit* name = nullptr;
    QLineEdit* commandLine = nullptr;
    QLineEdit* ext = nullptr;

    // "検索する": the extension gets its leading ".", and the command associated with it fills
    // the command line; message says when there is none.
    void Search(const std::function<void(const QString&)>& message) const;
    // Files dropped on the name or command-line box: the first that is no folder becomes the
    // command line (its path, quoted where a blank would split it) and its file name the name.
    void TakeProgram(const QStringList& hostPaths) const;
    // A drag or drop of local files over the name or command-line box, accepted; the caller
    // decides what a drop does.
    bool IsFileDrop(QObject* watched, QEvent* event) const;

    // A program chosen or dropped here, as a path in the program's namespace: its Windows path,
    // or the host path when it lies on no mapped drive.
    static QString ProgramPath(const QString& hostPath);
    // The local files a drag carries.
    static QStringList DraggedFiles(const QEvent* event);
};
