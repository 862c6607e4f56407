// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/desktop.h"

// The real desktop: default applications, the file manager over D-Bus and local sockets.
class SystemDesktop final : public platform::Desktop
{
  public:
    bool StartDetached(const QString& program, const QStringList& arguments,
                       QString* error = nullptr) override;
    bool OpenWithDefault(const QString& hostPath) override;
    bool ShowItems(const QStringList& hostPaths) override;
    bool ShowItemProperties(const QStringList& hostPaths) override;
    bool PostLocalLine(const QString& socketName, const QByteArray& line) override;
};
