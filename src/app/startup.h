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

    // Steps that touch only the data file, in their order (also run by the tests).
    static void MigrateFolderList();
    static void CheckRecordingFolder();
    static QString CommandLine(const QStringList& arguments);

  private:
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<fmMain> m_main;
};
