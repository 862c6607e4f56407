#include "slowcopy/core/pacedfilecopy.h"

#include "foundation/helpers.h"
#include "platform/fileops.h"

#include <cerrno>

namespace {

const QString SourceChanged = QStringLiteral("コピー中に元のファイルが変わりました（録画中のファイルかもしれ"
                                             "ません）。元のファイルはそのまま残します。");
const QString DestinationExists = QStringLiteral("移動先に同じ名前のファイルがあります。上書きはしません。");
const QString SameFile = QStringLiteral("コピー元とコピー先が同じファイルです。");
const QString NotAFile = QStringLiteral("通常のファイルではありません。");

QString ChildHost(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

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

bool PacedFileCopy::Open(const QString& sourcePath, const QString& destFolder, const QString& name)
{
    Abort();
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
    if (platform::FileExists(dest) || platform::FolderExists(dest)) return Fail(DestinationExists);

    if (const int error = m_source.OpenRead(m_sourceHost)) return Fail(error);
    m_sourceId = m_source.Id();
    m_total = m_source.Size();
    if (m_total < 0) return Fail(EIO);
    return CreateTemp(name);
}

bool PacedFileCopy::CreateTemp(const QString& name)
{
    // Names of up to 255 bytes leave no room for a prefix and a suffix.
    const bool shortName = name.toUtf8().size() <= 200;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString suffix =
            attempt == 0 ? QStringLiteral(".part") : QStringLiteral(".%1.part").arg(attempt);
        const QString tempName = (shortName ? u'.' + name : QStringLiteral(".tolmaris-copy")) + suffix;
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
    if (got < n) return Fail(SourceChanged);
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

PacedFileCopy::Outcome PacedFileCopy::Finish(bool deleteSource)
{
    if (!IsOpen()) return Outcome::Failed;
    if (m_copied != m_total || m_temp.Size() != m_total) {
        Fail(SourceChanged);
        return Outcome::Failed;
    }
    // Bytes past the size read at the start: the file is still being written.
    char probe = 0;
    qint64 extra = 0;
    if (m_source.Read(&probe, 1, extra) != 0 || extra != 0 || !SourceUnchanged()) {
        Fail(SourceChanged);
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
    const platform::FileStat times = platform::Stat(m_sourceHost);
    if (!platform::SetTimes(m_tempHost, times.creation, times.lastWrite, times.lastAccess)) {
        Fail(errno ? errno : EIO);
        return Outcome::Failed;
    }
    if (const int error = platform::RenameNoReplaceHost(m_tempHost, m_destHost)) {
        Fail(error == EEXIST ? DestinationExists : platform::ErrorText(error));
        return Outcome::Failed;
    }
    m_tempHost.clear();
    if (!deleteSource) return Outcome::Done;

    // The copy must be on the disk under its name before the only other copy goes.
    if (const int error = platform::SyncFolderHost(m_destFolderHost)) {
        m_error = platform::ErrorText(error);
        return Outcome::SourceKept;
    }
    if (!SourceUnchanged()) {
        m_error = SourceChanged;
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
