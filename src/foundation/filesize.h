// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/vbdate.h"

#include <QString>

bool GetFileInfo(const QString& path, VbDate& date, qint64& size);
// The same with "UseCreateDateTime" given: safe on any thread.
bool GetFileInfo(const QString& path, VbDate& date, qint64& size, bool useCreation);
void GetFileTimes(const QString& path, VbDate& creation, VbDate& lastWrite, VbDate& lastAccess);
bool SetFileTimes(const QString& path, VbDate creation, VbDate lastWrite, VbDate lastAccess);
VbDate GetFolderTime(const QString& path);
QString FormatSize(qint64 size);
