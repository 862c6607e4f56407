// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/desktop.h"

#include <QList>

// Records what the program asks of the desktop instead of doing it; installed for its lifetime.
class FakeDesktop final : public platform::Desktop
{
  public:
    struct Start
    {
        QString program;
        QStringList arguments;
    };

    // Installs this fake through SetDesktop and keeps the desktop it replaced, which the
    // destructor puts back; nested fakes work only when destroyed in reverse order of
    // construction.
    FakeDesktop() { m_previous = platform::SetDesktop(this); }
    ~FakeDesktop() override { platform::SetDesktop(m_previous); }
    // Copying is deleted because a copy's destructor would restore m_previous a second time.
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    // Records each start whatever its outcome, then answers with startSucceeds; the error-text
    // argument is never written.
    bool StartDetached(const QString& program, const QStringList& arguments, QString* = nullptr) override
    {
        starts.append({program, arguments});
        return startSucceeds;
    }
    bool OpenWithDefault(const QString& hostPath) override
    {
        opened.append(hostPath);
        return true;
    }
    bool ShowItems(const QStringList& hostPaths) override
    {
        shown += hostPaths;
        return true;
    }
    bool ShowItemProperties(const QStringList& hostPaths) override
    {
        properties += hostPaths;
        return true;
    }
    // Every post is recorded first, so with listening false the call fails yet still shows in
    // posted.
    bool PostLocalLine(const QString& socketName, const QByteArray& line) override
    {
        posted.append({socketName, line});
        return listening;
    }

    // Each override appends here in call order, so tests can check both what was asked and its
    // sequence.
    QList<Start> starts;
    QStringList opened;
    QStringList shown;
    QStringList properties;
    QList<QPair<QString, QByteArray>> posted;
    bool listening = true;
    // False: every start fails as a missing or non-executable program does.
    bool startSucceeds = true;

  private:
    platform::Desktop* m_previous = nullptr;
};
