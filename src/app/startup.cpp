// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include "app/singleinstance.h"
#include "catalogue/catalogue.h"
#include "foundation/classpref3.h"
#include "mainwindow/datafilenotice.h"
#include "mainwindow/fmmain.h"
#include "platform/paths.h"
#include "session/appsession.h"

#include <QApplication>

// The session is only held by reference, so the session must outlive this Startup; main creates it
// first and resets the Startup before stopping the session.
Startup::Startup(AppSession& session) : m_session(session) {}

Startup::~Startup()
{
    // The window is destroyed before the SingleInstance, so the lock and the listening socket are
    // given up only once the window is gone.
    m_main.reset();
    m_instance.reset();
}

QString Startup::CommandLine(const QStringList& arguments)
{
    QStringList parts;
    for (const QString& a : arguments)
        parts << (a.contains(u' ') ? u'"' + a + u'"' : a);
    return parts.join(u' ');
}

Startup::Result Startup::Main(const QStringList& arguments)
{
    m_instance = std::make_unique<SingleInstance>(platform::ProgramFolderHost());
    if (!m_instance->Claim()) {
        // Nothing of this copy may reach the data file.
        ClassPref3::SetSaveBlocked(true);
        // Send returns "" when the running copy took the line, so HandOffError stays empty on
        // success.
        m_handOffError = m_instance->Send(CommandLine(arguments));
        return Result::HandedOff;
    }

    // The data file is opened only after the claim succeeds, so a copy that hands off never reads
    // it.
    m_session.OpenDataFile();

    m_main = std::make_unique<fmMain>(m_session, nullptr, fmMain::Start::ReadAhead);
    // Command lines from later copies reach the window's LinkExecute.
    QObject::connect(m_instance.get(), &SingleInstance::HandOff, m_main.get(), &fmMain::LinkExecute);
    m_main->SetEndProgram([] {
        // No other window gets a say once the main window has closed.
        for (QWidget* w : QApplication::topLevelWidgets())
            w->hide();
        QCoreApplication::quit();
    });
    fmMain* main = m_main.get();
    QObject::connect(&m_main->Engine(), &Catalogue::BackupFailed, main,
                     [main](const QString& path, const QString& reason) {
                         DataFileNotice::BackupFailed(main, path, reason);
                     });
    m_main->Form_Load();
    m_main->show();
    // A failed backup is reported after show, with the window as parent, and only then is the
    // backup released.
    if (!m_session.BackupError().isEmpty())
        DataFileNotice::BackupFailed(main, m_session.BackupPath(), m_session.BackupError());
    m_session.ReleaseBackup();
    if (!m_session.LoadMessage().isEmpty())
        DataFileNotice::LoadProblem(main, m_session.LoadMessage(), m_session.LoadLogLine());
    return Result::Started;
}
