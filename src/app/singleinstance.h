// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One running copy per data folder. The first copy holds a lock and listens on a local
// socket; a later copy finds the lock taken and hands its command line over the socket.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

  public:
    // dataFolder: the host folder of the data file; two installations never meet.
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString ServerName(const QString& dataFolder);
    // Without a login session there is no runtime folder; a private one in the temporary folder
    // stands in, chosen before the toolkit starts so that it does not go looking and warn.
    static void PrepareRuntimeFolder();

    // True when no other copy runs for this folder; this copy then receives hand-offs.
    bool Claim();
    // Hands a command line to the running copy. "" on success, else what failed.
    QString Send(const QString& commandLine, int timeoutMs = 3000);

  signals:
    void HandOff(const QString& commandLine);

  private:
    void OnNewConnection();

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
