// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/reservationreader.h"

#include <cmath>
#include <limits>
#include <map>

#include "foundation/capture.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "platform/paths.h"

namespace {

// Reservation files are a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxReservationFile = 1024 * 1024;

// "_$" + six digits + ".pra", letter case ignored as the file system does; -1 otherwise.
int NumberOf(const QString& name)
{
    // Both texts are built once, on the first call, and reused afterwards.
    static const QString prefix = QString::fromLatin1(Capture::ReservationPrefix);
    static const QString suffix = QString::fromLatin1(Capture::ReservationSuffix);
    // The length is checked first, so the six-digit slice below always lies inside the name. The
    // prefix is compared with letter case and the suffix without it.
    if (name.size() != prefix.size() + 6 + suffix.size() || !name.startsWith(prefix) ||
        !name.endsWith(suffix, Qt::CaseInsensitive))
        return -1;
    int number = 0;
    for (int i = 0; i < 6; ++i) {
        const QChar c = name.at(prefix.size() + i);
        // Any non-digit in the six places rejects the name: "_$00012a.pra" gives -1, while
        // "_$000120.pra" gives 120.
        if (c < u'0' || c > u'9') return -1;
        number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}

// SameRecord compares only the fields ParseFile fills: title, duration, channel and size.
bool SameRecord(const VideoRec& a, const VideoRec& b)
{
    return a.Title == b.Title && a.Duration == b.Duration && a.Channel == b.Channel && a.Size == b.Size;
}

} // namespace

// Example: audio 192000 and video 8000000 give 8192000 / 8 = 1024000 per second, so 30 minutes
// give 30 × 1024000 × 60 = 1843200000 bytes.
bool ReservationReader::ReservedBytes(qint64 minutes, double audioBitrate, double videoBitrate, qint64& bytes)
{
    const double perSecond = std::nearbyint((audioBitrate + videoBitrate) / 8.0);
    // The ±9e18 bound keeps the conversion to qint64 in range. Non-finite bitrates are rejected
    // here too.
    if (!std::isfinite(perSecond) || std::fabs(perSecond) >= 9.0e18) return false;
    qint64 result = 0;
    // Either multiplication overflowing returns false and leaves bytes untouched.
    if (__builtin_mul_overflow(minutes, qint64(perSecond), &result) ||
        __builtin_mul_overflow(result, qint64(60), &result))
        return false;
    bytes = result;
    return true;
}

VideoRec ReservationReader::ParseFile(const QString& windowsPath)
{
    VideoRec rec;
    const platform::FileStat st = platform::Stat(windowsPath);
    // A missing path, a folder, or a file over 1 MiB yields an empty record.
    if (!st.exists || st.isDir || st.size > MaxReservationFile) return rec;
    ClassPref3 pra;
    if (!pra.Load(windowsPath)) return rec;
    const QString tv = QStringLiteral("TV");
    rec.Title = pra.GetText(tv, QStringLiteral("ProgramTitle"), QString());
    const qint32 minutes = WholeNumber(pra.GetSetting(tv, QStringLiteral("Duration"), 0));
    rec.Duration = TimeSerial(0, minutes, 0);
    rec.Channel = pra.GetText(tv, QStringLiteral("ChannelName"), QString());
    const qint32 video = WholeNumber(pra.GetSetting(QStringLiteral("VIDEO"), QStringLiteral("Bitrate"), 0));
    const double audio =
        LeadingNumber(pra.GetText(QStringLiteral("AUDIO"), QStringLiteral("Bitrate"), QStringLiteral("0")));
    qint64 bytes = 0;
    // An amount past 64 bits cannot be a real reservation: it counts as nothing reserved.
    rec.Size = ReservedBytes(minutes, audio, video, bytes) ? bytes : 0;
    return rec;
}

// Read lists the folder once and parses only files whose size or last-write time changed. The
// cache is then replaced by the files seen this time, so deleted files drop out.
bool ReservationReader::Read(const QString& folder, const Pacing& pacing)
{
    // One listing: the recorder's probe loop would stop after the highest number present,
    // or never when a matching name is not numbered; both read the same files.
    std::map<int, QString> numbered;
    for (const QString& name : platform::ListFiles(folder, QStringLiteral("pra"))) {
        // afterFileCounted runs for every name with the prefix, whether or not NumberOf accepts
        // it.
        if (!name.startsWith(QString::fromLatin1(Capture::ReservationPrefix))) continue;
        const int number = NumberOf(name);
        if (number >= 0) numbered.emplace(number, name);
        if (pacing.afterFileCounted) pacing.afterFileCounted();
    }

    QVector<VideoRec> records;
    QHash<QString, Cached> seen;
    int next = 0;
    // The map yields ascending numbers; of two names with one number, the first emplaced is kept.
    for (const auto& [number, name] : numbered) {
        // afterProbe runs for each number below this one not yet passed, then once after the file.
        // Files 2 and 5 therefore give six calls, one for each of 0 to 5.
        for (; next <= number; ++next)
            if (next < number && pacing.afterProbe) pacing.afterProbe();
        const QString path = folder + QLatin1Char('\\') + name;
        const platform::FileStat st = platform::Stat(path);
        Cached entry = m_cache.value(path);
        // A file gone since the listing is always parsed again, giving an empty record, even when
        // its cached size and time still match.
        if (entry.size != st.size || entry.lastWrite != st.lastWrite || !st.exists) {
            entry.size = st.size;
            entry.lastWrite = st.lastWrite;
            entry.rec = ParseFile(path);
            ++m_parsed;
        }
        records.append(entry.rec);
        seen.insert(path, entry);
        if (pacing.afterProbe) pacing.afterProbe();
    }
    // With no numbered files, afterProbe still runs once, as for number 0.
    if (numbered.empty() && pacing.afterProbe) pacing.afterProbe();
    m_cache = seen;

    qint64 total = 0;
    // On overflow the running total is set to qint64 max or min, by the sign of the size being
    // added.
    for (const VideoRec& rec : records)
        if (__builtin_add_overflow(total, rec.Size, &total))
            total = rec.Size > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();

    // The records count as changed on the first read, on a different count or total, or when any
    // record differs at the same position.
    bool changed = !m_haveRead || records.size() != m_records.size() || total != m_total;
    for (qsizetype i = 0; !changed && i < records.size(); ++i)
        changed = !SameRecord(records.at(i), m_records.at(i));
    m_records = records;
    m_total = total;
    m_haveRead = true;
    return changed;
}
