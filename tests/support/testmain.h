// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mainwindow/fmmain.h"
#include "session/appsession.h"

#include <QTest>

#include <memory>

// A main window over a session of its own, which goes right after the window, as at the
// program's end. The session's disk calls run on the caller's thread unless a test asks for
// threads (or brings a DiskCalls of its own).
struct TestMainDeleter
{
    AppSession* session = nullptr;
    void operator()(fmMain* window) const
    {
        delete window;
        delete session;
    }
};
using TestMain = std::unique_ptr<fmMain, TestMainDeleter>;

inline TestMain MakeMain(fmMain::Start start = fmMain::Start::Plain,
                         AppSession::DiskThreads threads = AppSession::DiskThreads::None)
{
    auto* session = new AppSession(threads);
    return TestMain(new fmMain(*session, nullptr, start), TestMainDeleter{session});
}

// A loaded main window on the screen, whose closing ends nothing but itself; null when it could
// not be shown.
inline TestMain OpenShownMain(AppSession::DiskThreads threads = AppSession::DiskThreads::None)
{
    auto w = MakeMain(fmMain::Start::Plain, threads);
    w->Form_Load();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    w->SetEndProgram({});
    return w;
}
