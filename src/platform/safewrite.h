#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Replaces a file's content with bytes. The bytes go to a new file beside it, which is synced
// and renamed over it; where no file can be made there (a folder the user may not write to)
// the file itself is rewritten, after its room on disk has been reserved. A file the user may
// not write to is not replaced. Returns "" on success, else the reason; the old file is then
// left as it was. A file that already holds exactly the bytes is left alone.
QString ReplaceFile(const QString& hostPath, const QByteArray& bytes);

} // namespace platform
