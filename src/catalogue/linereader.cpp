// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/linereader.h"

#include <QFileInfo>

#include <cstring>

namespace {

constexpr qint64 ChunkSize = 64 * 1024;

} // namespace

LineReader::LineReader(const QString& hostPath) : m_file(hostPath)
{
    // Only ordinary files: opening a pipe would wait for a writer.
    m_open = !hostPath.isEmpty() && QFileInfo(hostPath).isFile() && m_file.open(QIODevice::ReadOnly);
    m_eof = !m_open;
}

qsizetype LineReader::LineEnd()
{
    // The next CR and LF are each searched once, not once per line: a file of LF lines only
    // would otherwise scan the whole buffer for a CR at every line.
    const char* data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    if (m_nextCr < m_pos) {
        const void* at = std::memchr(data + m_pos, '\r', size_t(size - m_pos));
        m_nextCr = at ? static_cast<const char*>(at) - data : size;
    }
    if (m_nextLf < m_pos) {
        const void* at = std::memchr(data + m_pos, '\n', size_t(size - m_pos));
        m_nextLf = at ? static_cast<const char*>(at) - data : size;
    }
    return qMin(m_nextCr, m_nextLf);
}

bool LineReader::fill()
{
    if (m_eof) return false;
    m_nextCr = m_nextLf = -1;
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    const qsizetype old = m_buffer.size();
    m_buffer.resize(old + ChunkSize);
    const qint64 got = m_file.read(m_buffer.data() + old, ChunkSize);
    if (got <= 0) {
        m_buffer.resize(old);
        m_eof = true;
        return false;
    }
    m_buffer.resize(old + got);
    return true;
}

bool LineReader::atEnd()
{
    if (m_pos < m_buffer.size()) return false;
    return !fill();
}

bool LineReader::readLine(QByteArray& line)
{
    line.resize(0); // keeps the capacity for the next line
    if (atEnd()) return false;
    for (;;) {
        const char* data = m_buffer.constData();
        const qsizetype size = m_buffer.size();
        const qsizetype i = LineEnd();
        const qsizetype room = MaxLine - line.size();
        if (room > 0) line.append(data + m_pos, qMin(room, i - m_pos));
        m_pos = i;
        if (i < size) {
            const bool cr = data[i] == '\r';
            ++m_pos;
            if (cr) {
                if (m_pos >= m_buffer.size()) fill();
                if (m_pos < m_buffer.size() && m_buffer.at(m_pos) == '\n') ++m_pos;
            }
            return true;
        }
        if (!fill()) return true; // the last line, without an end
    }
}

bool LineReader::readLine(QByteArrayView& line)
{
    const char* data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    const qsizetype i = LineEnd();
    // A CR at the buffer's end may have its LF in the next read.
    if (i + 1 < size && i - m_pos <= MaxLine) {
        line = QByteArrayView(data + m_pos, i - m_pos);
        m_pos = i + 1;
        if (data[i] == '\r' && data[m_pos] == '\n') ++m_pos;
        return true;
    }
    if (!readLine(m_spill)) return false;
    line = m_spill;
    return true;
}
