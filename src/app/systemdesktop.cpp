// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/systemdesktop.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLocalSocket>
#include <QUrl>

namespace {

QStringList FileUrls(const QStringList& hostPaths)
{
    QStringList urls;
    for (const QString& path : hostPaths)
        urls << QUrl::fromLocalFile(path).toString();
    return urls;
}

// The result is false when there is no session bus, when no file manager answers on the
// FileManager1 interface, or when the reply is an error. The empty second argument is the startup
// id.
bool CallFileManager(const char* method, const QStringList& hostPaths)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"),
                           QStringLiteral("/org/freedesktop/FileManager1"),
                           QStringLiteral("org.freedesktop.FileManager1"), bus);
    if (!manager.isValid()) return false;
    const QDBusMessage reply = manager.call(QString::fromLatin1(method), FileUrls(hostPaths), QString());
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Only the first path is used: a folder is opened itself, and for a file its parent folder is
// opened. An empty list gives false.
bool OpenContainingFolder(const QStringList& hostPaths)
{
    if (hostPaths.isEmpty()) return false;
    const QFileInfo info(hostPaths.first());
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace

bool SystemDesktop::StartDetached(const QString& program, const QStringList& arguments, QString* error)
{
    return platform::StartProcess(program, arguments, error);
}

bool SystemDesktop::OpenWithDefault(const QString& hostPath)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(hostPath));
}

bool SystemDesktop::ShowItems(const QStringList& hostPaths)
{
    // The folder is opened only when the D-Bus call did not succeed.
    return CallFileManager("ShowItems", hostPaths) || OpenContainingFolder(hostPaths);
}

bool SystemDesktop::ShowItemProperties(const QStringList& hostPaths)
{
    return CallFileManager("ShowItemProperties", hostPaths) || OpenContainingFolder(hostPaths);
}

bool SystemDesktop::PostLocalLine(const QString& socketName, const QByteArray& line)
{
    QLocalSocket socket;
    socket.connectToServer(socketName, QIODevice::WriteOnly);
    // A local socket connects at once or not at all; nothing is waited for beyond that.
    if (socket.state() != QLocalSocket::ConnectedState && !socket.waitForConnected(0)) return false;
    QByteArray data = line;
    // The line is always terminated, so a receiver that reads by lines gets it whole.
    if (!data.endsWith('\n')) data += '\n';
    socket.write(data);
    socket.flush();
    socket.disconnectFromServer();
    // True means connected and written to the socket, not that the peer read the line.
    return true;
}
