// SPDX-License-Identifier: GPL-3.0-or-later
#include "players/playerboxes.h"

#include "platform/paths.h"
#include "players/core/associationsearch.h"
#include "players/core/commandtemplate.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

void PlayerBoxes::Search(const std::function<void(const QString&)>& message) const
{
    // The extension box is rewritten only when the search changed its text, for example "ts"
    // becoming ".ts".
    const AssociationSearch found = SearchAssociation(ext->text());
    if (found.ext != ext->text()) ext->setText(found.ext);
    // A found command wins. The not-found text is shown only when no command came back, the text
    // is non-empty and a message hook is set.
    if (!found.command.isEmpty())
        commandLine->setText(found.command);
    else if (!found.notFound.isEmpty() && message)
        message(found.notFound);
}

void PlayerBoxes::TakeProgram(const QStringList& hostPaths) const
{
    for (const QString& host : hostPaths) {
        // Folders are skipped. An empty list, or one holding only folders, changes neither box.
        if (QFileInfo(host).isDir()) continue;
        // The command line gets the program's Windows path where one exists, quoted by
        // CommandTemplate.
        commandLine->setText(CommandTemplate::QuotedProgram(ProgramPath(host)));
        name->setText(QFileInfo(host).fileName());
        return;
    }
}

bool PlayerBoxes::IsFileDrop(QObject* watched, QEvent* event) const
{
    // The extension box is not watched, so its drag events pass unhandled.
    if (watched != name && watched != commandLine) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    if (DraggedFiles(event).isEmpty()) return false;
    // The cast holds because drag-enter and drag-move events derive from QDropEvent. Accepting the
    // event lets the drop proceed.
    static_cast<QDropEvent*>(event)->acceptProposedAction();
    return true;
}

QString PlayerBoxes::ProgramPath(const QString& hostPath)
{
    const QString windows = platform::ToWindows(hostPath);
    return windows.isEmpty() ? hostPath : windows;
}

QStringList PlayerBoxes::DraggedFiles(const QEvent* event)
{
    QStringList paths;
    const QEvent::Type type = event->type();
    // The type check guards the cast below against other events.
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return paths;
    const QMimeData* mime = static_cast<const QDropEvent*>(event)->mimeData();
    if (!mime || !mime->hasUrls()) return paths;
    // URLs that are not local files are left out.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}
