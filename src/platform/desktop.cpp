// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop.h"

#include <QProcess>

namespace platform {
namespace {

// The default desktop, in use until one is installed: programs start through StartProcess, and
// every other request reports false so that callers take their own fallback.
class CoreDesktop final : public Desktop
{
  public:
    bool StartDetached(const QString& program, const QStringList& arguments, QString* error) override
    {
        return StartProcess(program, arguments, error);
    }
    bool OpenWithDefault(const QString&) override { return false; }
    bool ShowItems(const QStringList&) override { return false; }
    bool ShowItemProperties(const QStringList&) override { return false; }
    bool PostLocalLine(const QString&, const QByteArray&) override { return false; }
};

// The installed desktop, not owned; nullptr leaves the static CoreDesktop in TheDesktop answering.
Desktop* g_desktop = nullptr;

} // namespace

bool StartProcess(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The started program finds its input empty instead of sharing this process's.
    process.setStandardInputFile(QProcess::nullDevice());
    // The program is started detached, so it outlives this QProcess, which ends on return; the
    // error text is copied out only when starting fails and error is given.
    const bool started = process.startDetached();
    if (!started && error) *error = process.errorString();
    return started;
}

Desktop& TheDesktop()
{
    static CoreDesktop core;
    return g_desktop ? *g_desktop : core;
}

Desktop* SetDesktop(Desktop* d)
{
    // The previous desktop is returned so that a caller, such as a test, can put it back when
    // done.
    Desktop* previous = g_desktop;
    g_desktop = d;
    return previous;
}

} // namespace platform
