// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace platform {

// Replaces a file's content with bytes. The bytes go to a new file beside it, which is synced
// and renamed over it; where no file can be made there (a folder the user may not write to)
// the file itself is rewritten, but only once its whole new size is known to fit (under the
// file-size limit, and reserved on the disk): where that cannot be made sure of, nothing is
// written. A file the user may not write to is not replaced. Returns "" on success, else the reason; the old
// file is then left as it was. A file that already holds exactly the bytes is left alone.
QString ReplaceFile(const QString& hostPath, const QByteArray& bytes);

// The same for content made piece by piece, so that a big file is never held whole: source
// hands each piece to put, in order, and gives the same pieces each time it is called (once
// to compare with the file, again to write it when it differs). put answers false once no
// more pieces are wanted (the file already differs), and the source may stop there.
using PieceSink = std::function<bool(QByteArrayView piece)>;
using ByteSource = std::function<void(const PieceSink& put)>;
QString ReplaceFile(const QString& hostPath, const ByteSource& source);

} // namespace platform
