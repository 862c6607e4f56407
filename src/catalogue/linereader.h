// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

// Reads a text file line by line with bounded memory: a line ends at CR LF, CR or LF, and
// whatever a line holds beyond MaxLine bytes is skipped, so a binary or runaway file can
// neither hang the reader nor fill memory.
class LineReader final
{
  public:
    static constexpr qsizetype MaxLine = 64 * 1024;

    explicit LineReader(const QString& hostPath);
    bool isOpen() const { return m_open; }
    // The file's size when it was opened.
    qint64 size() const { return m_open ? m_file.size() : 0; }
    bool atEnd();
    // False at the end of the file or on a read error.
    bool readLine(QByteArray& line);
    // The same, without a copy where it can: the view lasts until the next call.
    bool readLine(QByteArrayView& line);

  private:
    bool fill();
    qsizetype LineEnd();

    QFile m_file;
    QByteArray m_buffer;
    QByteArray m_spill; // a line that runs across two reads
    qsizetype m_pos = 0;
    qsizetype m_nextCr = -1; // positions in m_buffer at or after m_pos, or its size if none
    qsizetype m_nextLf = -1;
    bool m_open = false;
    bool m_eof = false;
};
