// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <memory>

class AppSession;
class fmMain;
class SingleInstance;

// The program's start: one copy only, the session's data file, then the main window over it.
class Startup final
{
    Q_DISABLE_COPY_MOVE(Startup)

  public:
    enum class Result
    {
        HandedOff,
        Started
    };

    explicit Startup(AppSession& session);
    // The window goes first; the session outlives it.
    ~Startup();

    // arguments: the command line after the program's name.
    Result Main(const QStringList& arguments);
    fmMain* MainWindow() const { return m_main.get(); }

    // What went wrong handing over to the running copy ("" when it took the command line).
    QString HandOffError() const { return m_handOffError; }

    static QString CommandLine(const QStringList& arguments);

  private:
    AppSession& m_session;
    QString m_handOffError;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<fmMain> m_main;
};
