// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/closerequests.h"

#include "mainwindow/datafilenotice.h"
#include "mainwindow/fmmain.h"
#include "platform/diskcalls.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int s_pipe[2] = {-1, -1};

void OnSignalNumber(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

CloseRequests::CloseRequests(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_pipe) != 0) return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CloseRequests::OnSignal);
    struct sigaction action = {};
    action.sa_handler = OnSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : Signals)
        ::sigaction(number, &action, nullptr);
}

CloseRequests::~CloseRequests()
{
    if (s_pipe[0] < 0) return;
    for (int number : Signals)
        ::signal(number, SIG_DFL);
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void CloseRequests::SetWindow(QWidget* window)
{
    m_window = window;
    if (m_pending) QTimer::singleShot(0, this, &CloseRequests::Request);
}

void CloseRequests::OnSignal()
{
    char buffer[64];
    while (::read(s_pipe[0], buffer, sizeof buffer) > 0) {
    }
    Request();
}

void CloseRequests::Request()
{
    if (!m_window) {
        // Start-up is still running: the window closes as soon as it is there, and its first
        // search waits for no disk any longer.
        m_pending = true;
        if (auto* calls = platform::DiskCalls::Current()) calls->GiveUp();
        return;
    }
    m_pending = false;
    // Nobody is there to answer a question or read a message: the closing goes on alone.
    DataFileNotice::SetUnattended(true);
    if (auto* main = qobject_cast<fmMain*>(m_window.data()))
        main->EndSession();
    else
        m_window->close();
}
