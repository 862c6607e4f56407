// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The queue's name and folder columns. The last "\" or ":" before the final character splits
// them, so "D:\a.mpg" gives "a.mpg" and "D:", and a trailing "\" is never the separator.
QString FileNamePart(const QString& path);
QString FolderPart(const QString& path);
