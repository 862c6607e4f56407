// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSocketNotifier;

// A logout, a shutdown or Ctrl+C in a terminal (SIGTERM, SIGHUP, SIGINT) closes the main
// window through its closing steps, as the end of a Windows session does, so that the data
// file is saved. No question is asked: a running copy is cancelled, its source kept. Requests
// that come before the window is up wait for it.
class CloseRequests final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CloseRequests)

  public:
    explicit CloseRequests(QObject* parent = nullptr);
    ~CloseRequests() override;

    void SetWindow(QWidget* window);
    void Request();

  private:
    void OnSignal();

    QPointer<QWidget> m_window;
    QSocketNotifier* m_notifier = nullptr;
    bool m_pending = false;
};
