// SPDX-License-Identifier: GPL-3.0-or-later
#include "slowcopy/core/pacedfilecopy.h"

#include "foundation/helpers.h"
#include "platform/fileops.h"

#include <QCryptographicHash>

#include <cerrno>

namespace {

const QString SourceChanged = QStringLiteral("コピー中に元のファイルが変わりました（録画中のファイルかもしれ"
                                             "ません）。元のファイルはそのまま残します。");
const QString SourceGone =
    QStringLiteral("コピー中に元のファイルがなくなりました（ほかのプログラムが削除か移動をしました）。");
const QString Cancelled = QStringLiteral("キャンセルされました。");
const QString SameFile = QStringLiteral("コピー元とコピー先が同じファイルです。");
const QString NotAFile = QStringLiteral("通常のファイルではありません。");

QString ChildHost(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

QString PacedFileCopy::DestinationExistsText(bool move)
{
    return move ? QStringLiteral("移動先に同じ名前のファイルがあります。上書きはしません。")
                : QStringLiteral("コピー先に同じ名前のファイルがあります。上書きはしません。");
}

QString PacedFileCopy::SourceChangedText() const
{
    // Whatever changed it, the message must not promise a source that is no longer there.
    return platform::Stat(m_sourceHost).exists ? SourceChanged : SourceGone;
}

bool PacedFileCopy::Fail(const QString& text)
{
    Abort();
    m_error = text;
    return false;
}

bool PacedFileCopy::Fail(int error)
{
    return Fail(platform::ErrorText(error));
}

bool PacedFileCopy::Open(const QString& sourcePath, const QString& destFolder, const QString& name, bool move)
{
    Abort();
    m_move = move;
    m_error.clear();
    m_total = m_copied = 0;
    m_sourceHost = platform::ToHost(sourcePath);
    m_destFolderHost = platform::ToHost(destFolder);
    const QString dest = JoinPath(destFolder, name);
    m_destHost = platform::ToHostNew(dest);
    if (m_sourceHost.isEmpty()) return Fail(ENOENT);
    if (m_destFolderHost.isEmpty() || m_destHost.isEmpty()) return Fail(ENOENT);

    m_sourceAtStart = platform::Stat(m_sourceHost);
    if (!m_sourceAtStart.exists) return Fail(ENOENT);
    if (!m_sourceAtStart.isFile) return Fail(NotAFile);
    if (platform::IsSameFileHost(m_sourceHost, platform::ToHost(dest))) return Fail(SameFile);
    // A name that differs only in letter case is the same name to the recorder's software.
    if (platform::FileExists(dest) || platform::FolderExists(dest))
        return Fail(DestinationExistsText(m_move));

    if (const int error = m_source.OpenRead(m_sourceHost)) return Fail(error);
    m_sourceId = m_source.Id();
    m_total = m_source.Size();
    if (m_total < 0) return Fail(EIO);
    return CreateTemp(name);
}

QString PacedFileCopy::TempName(const QString& name)
{
    // Names of up to 255 bytes leave no room for a prefix and a suffix; a long one is known by
    // a digest of it.
    if (name.toUtf8().size() <= 200) return u'.' + name + QStringLiteral(".tolmaris-part");
    const QByteArray digest =
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral(".tolmaris-") + QString::fromLatin1(digest) + QStringLiteral(".tolmaris-part");
}

bool PacedFileCopy::CreateTemp(const QString& name)
{
    const QString ours = TempName(name);
    // A copy of this name that was killed left its temporary file; only one copy runs at a
    // time, so a file of that name is such a leftover.
    const QString stale = ChildHost(m_destFolderHost, ours);
    if (platform::Stat(stale).isFile) platform::DeleteFile(stale);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString tempName = attempt == 0 ? ours : ours + QStringLiteral(".%1").arg(attempt);
        const QString candidate = ChildHost(m_destFolderHost, tempName);
        const int error = m_temp.CreateNew(candidate);
        if (error == 0) {
            m_tempHost = candidate;
            return true;
        }
        if (error != EEXIST) return Fail(error);
    }
    return Fail(EEXIST);
}

bool PacedFileCopy::CopyChunk(char* buffer, qint64 n)
{
    if (!IsOpen()) return false;
    qint64 got = 0;
    if (const int error = m_source.Read(buffer, n, got)) return Fail(error);
    if (got < n) return Fail(SourceChangedText());
    if (const int error = m_temp.Write(buffer, n)) return Fail(error);
    m_temp.StartWriteBack(m_copied, n);
    m_copied += n;
    return true;
}

bool PacedFileCopy::SourceUnchanged()
{
    // The same file under the same name, of the size it had, not written to since the start.
    const platform::FileStat now = platform::Stat(m_sourceHost);
    return now.exists && platform::IdOfHost(m_sourceHost) == m_sourceId && now.size == m_total &&
           now.lastWrite == m_sourceAtStart.lastWrite;
}

PacedFileCopy::Outcome PacedFileCopy::Finish(bool deleteSource, const std::atomic<bool>* stop)
{
    const auto stopped = [stop] { return stop && stop->load(); };
    if (!IsOpen()) return Outcome::Failed;
    if (m_copied != m_total || m_temp.Size() != m_total) {
        Fail(SourceChangedText());
        return Outcome::Failed;
    }
    // Bytes past the size read at the start: the file is still being written.
    char probe = 0;
    qint64 extra = 0;
    if (m_source.Read(&probe, 1, extra) != 0 || extra != 0 || !SourceUnchanged()) {
        Fail(SourceChangedText());
        return Outcome::Failed;
    }
    if (const int error = m_temp.Sync()) {
        Fail(error);
        return Outcome::Failed;
    }
    if (const int error = m_temp.Close()) {
        Fail(error);
        return Outcome::Failed;
    }
    m_source.Close();
    if (stopped()) {
        Fail(Cancelled);
        return Outcome::Failed;
    }
    const platform::FileStat times = platform::Stat(m_sourceHost);
    if (!platform::SetTimes(m_tempHost, times.creation, times.lastWrite, times.lastAccess)) {
        Fail(errno ? errno : EIO);
        return Outcome::Failed;
    }
    if (const int error = platform::RenameNoReplaceHost(m_tempHost, m_destHost)) {
        Fail(error == EEXIST ? DestinationExistsText(m_move) : platform::ErrorText(error));
        return Outcome::Failed;
    }
    m_tempHost.clear();
    if (!deleteSource) return Outcome::Done;
    if (stopped()) {
        m_error = Cancelled;
        return Outcome::SourceKept;
    }

    // The copy must be on the disk under its name before the only other copy goes.
    if (const int error = platform::SyncFolderHost(m_destFolderHost)) {
        m_error = platform::ErrorText(error);
        return Outcome::SourceKept;
    }
    if (!SourceUnchanged()) {
        m_error = SourceChangedText();
        return Outcome::SourceKept;
    }
    if (stopped()) {
        m_error = Cancelled;
        return Outcome::SourceKept;
    }
    if (const int error = platform::DeleteFile(m_sourceHost)) {
        m_error = platform::ErrorText(error);
        return Outcome::SourceKept;
    }
    return Outcome::Done;
}

void PacedFileCopy::Abort()
{
    m_source.Close();
    m_temp.Close();
    if (!m_tempHost.isEmpty()) {
        platform::DeleteFile(m_tempHost);
        m_tempHost.clear();
    }
}
