// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/singleinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString RuntimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir()) return xdg;
    const QString own = QDir::tempPath() + QStringLiteral("/tolmaris-runtime-") + QString::number(::getuid());
    const QByteArray name = QFile::encodeName(own);
    ::mkdir(name.constData(), 0700);
    struct stat st;
    // Someone else's folder, or one others may write to, could catch or fake the hand-off.
    if (::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 0077) == 0)
        return own;
    return QDir::tempPath();
}

} // namespace

void SingleInstance::PrepareRuntimeFolder()
{
    const QString folder = RuntimeFolder();
    if (folder != QDir::tempPath()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), m_name(ServerName(dataFolder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server) m_server->close();
}

QString SingleInstance::ServerName(const QString& dataFolder)
{
    QString folder = QFileInfo(dataFolder).canonicalFilePath();
    if (folder.isEmpty()) folder = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex();
    // In the user's runtime folder, so that two users of one installation never meet either.
    return QDir(RuntimeFolder()).filePath(QStringLiteral("tolmaris-") + QString::fromLatin1(hash.left(20)));
}

bool SingleInstance::Claim()
{
    // The lock decides who is first; the socket only carries the message. A lock left by a
    // crashed copy is recognised as stale by its process id.
    m_lock = std::make_unique<QLockFile>(m_name + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(m_name))
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    return true;
}

QString SingleInstance::Send(const QString& commandLine, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The first copy may still be starting and not yet listening.
    for (;;) {
        socket.connectToServer(m_name);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) break;
        if (deadline.hasExpired()) return socket.errorString();
        QThread::msleep(50);
    }
    QByteArray line = commandLine.toUtf8();
    line.replace('\n', ' ');
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
        return socket.errorString();
    // Wait for the first copy to take the message before this process goes away.
    if (socket.state() == QLocalSocket::ConnectedState)
        socket.waitForDisconnected(int(qMax<qint64>(1, deadline.remainingTime())));
    return QString();
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // The text is ignored anyway; a sender that never ends its line is cut off.
                if (socket->bytesAvailable() > 65536) socket->abort();
                return;
            }
            const QString text = QString::fromUtf8(socket->readLine()).chopped(1);
            socket->disconnectFromServer();
            emit HandOff(text);
        });
    }
}
