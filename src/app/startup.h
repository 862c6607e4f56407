// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <memory>

class fmMain;
class SingleInstance;

// The program's start: one copy only, the data file, its backup and one-time adjustments,
// then the main window.
class Startup final
{
    Q_DISABLE_COPY_MOVE(Startup)

  public:
    enum class Result
    {
        HandedOff,
        Started
    };

    Startup();
    ~Startup();

    // arguments: the command line after the program's name.
    Result Main(const QStringList& arguments);
    fmMain* MainWindow() const { return m_main.get(); }

    // What went wrong handing over to the running copy ("" when it took the command line).
    QString HandOffError() const { return m_handOffError; }

    // Steps that change only the data file in memory, in their order (also run by the tests);
    // true when they changed it. Start-up saves once after both.
    static bool MigrateFolderList();
    static bool CheckRecordingFolder();
    static QString CommandLine(const QStringList& arguments);

  private:
    // A data file that is there but could not be read is moved aside, never replaced.
    void KeepUnreadableDataFile(const QString& backup);

    QString m_handOffError;
    QString m_loadMessage;
    QString m_loadLogLine;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<fmMain> m_main;
};
