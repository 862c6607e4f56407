// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/videorec.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

#include <functional>

// The recorder's reservation files "_$nnnnnn.pra": one record each, in number order, with
// the bytes each recording will take. Parsed files are kept by size and last-write time.
class ReservationReader final
{
  public:
    struct Pacing
    {
        std::function<void()> afterFileCounted;
        std::function<void()> afterProbe; // once per number the recorder's own loop would try
    };

    // Returns true when the records differ from the previous reading.
    bool Read(const QString& folder, const Pacing& pacing);
    const QVector<VideoRec>& Records() const { return m_records; }
    qint64 TotalSize() const { return m_total; }
    qint64 FilesParsed() const { return m_parsed; }

    // Minutes x round((audio + video) / 8) x 60, the division rounded half to even.
    // False when the product does not fit 64 bits.
    static bool ReservedBytes(qint64 minutes, double audioBitrate, double videoBitrate, qint64& bytes);
    static VideoRec ParseFile(const QString& windowsPath);

  private:
    struct Cached
    {
        qint64 size = -1;
        QDateTime lastWrite;
        VideoRec rec;
    };

    QHash<QString, Cached> m_cache;
    QVector<VideoRec> m_records;
    qint64 m_total = 0;
    qint64 m_parsed = 0;
    bool m_haveRead = false;
};
