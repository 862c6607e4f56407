// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/mediaprobe.h"

#include <QString>

// Pictures of recordings in the desktop's shared thumbnail cache (the freedesktop.org
// thumbnail managing standard): $XDG_CACHE_HOME/thumbnails/large/<md5 of the file's URI>.png
// with Thumb::URI and Thumb::MTime, and an entry under fail/<program>/ for a file that cannot
// be decoded, so that neither we nor a file manager try it again while it is unchanged.
namespace ThumbnailCache {

inline constexpr int Size = 256; // "large"

enum class State
{
    Missing, // none, or one made for another version of the file
    Ready,
    Failed,
};

struct Entry
{
    State state = State::Missing;
    QString path; // the picture when Ready
};

QString Root();
QString Uri(const QString& hostPath);
QString LargePath(const QString& uri);
QString FailPath(const QString& uri);

// What the cache holds for the file as it is now (mtime: its last write, seconds since the
// epoch). Only the PNG's text is read, never its pixels.
Entry Find(const QString& hostPath, qint64 mtime);
// Decodes a frame and stores it (or the failure) atomically; the entry as Find would give it.
Entry Make(const QString& hostPath, qint64 mtime, qint64 size, const media::Limits& limits = {});
// The file's last write in seconds, -1 when it is no ordinary file.
qint64 MTimeOf(const QString& hostPath, qint64* size = nullptr);

} // namespace ThumbnailCache
