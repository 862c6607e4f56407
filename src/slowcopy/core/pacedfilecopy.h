// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/paths.h"
#include "platform/rawfile.h"

#include <QString>

#include <atomic>

// One file of the slow copier. The copy grows in a hidden file created beside its destination
// and takes the real name only when it is complete and checked, never replacing a file that is
// there; a move deletes its source only after that. Paths are Windows paths of the drive map.
class PacedFileCopy final
{
  public:
    enum class Outcome
    {
        Done,       // copied (and for a move, the source deleted)
        Failed,     // nothing changed: the temporary file is gone, the source untouched
        SourceKept, // a move whose copy is complete but whose source could not be deleted
    };

    PacedFileCopy() = default;
    ~PacedFileCopy() { Abort(); }
    PacedFileCopy(const PacedFileCopy&) = delete;
    PacedFileCopy& operator=(const PacedFileCopy&) = delete;

    // Opens sourcePath and creates the temporary file in destFolder for a file called name;
    // move only changes what the messages say.
    bool Open(const QString& sourcePath, const QString& destFolder, const QString& name, bool move = false);
    // Copies the next n bytes through buffer; false (and the file aborted) on any failure,
    // a source that ends early included.
    bool CopyChunk(char* buffer, qint64 n);
    // Checks, flushes to disk, gives the source's times, renames, and deletes the source of a
    // move once the copy is known to be whole. A stop raised meanwhile (a cancel from another
    // thread) ends it as a failure before the rename, or keeps the source after it.
    Outcome Finish(bool deleteSource, const std::atomic<bool>* stop = nullptr);
    // Closes everything and removes the temporary file; never touches any other file.
    void Abort();

    // The hidden name the copy of a file called name grows under in its destination folder.
    static QString TempName(const QString& name);
    // What a copy or move says of a destination that already holds a file of that name.
    static QString DestinationExistsText(bool move);

    bool IsOpen() const { return m_temp.IsOpen(); }
    qint64 TotalBytes() const { return m_total; }
    qint64 CopiedBytes() const { return m_copied; }
    QString TempHostPath() const { return m_tempHost; }
    QString ErrorText() const { return m_error; }

  private:
    bool Fail(const QString& text);
    bool Fail(int error);
    bool CreateTemp(const QString& name);
    bool SourceUnchanged();
    QString SourceChangedText() const;

    platform::RawFile m_source;
    platform::RawFile m_temp;
    platform::FileId m_sourceId;
    platform::FileStat m_sourceAtStart;
    QString m_sourceHost;
    QString m_destFolderHost;
    QString m_destHost;
    QString m_tempHost;
    QString m_error;
    qint64 m_total = 0;
    qint64 m_copied = 0;
    bool m_move = false;
};
