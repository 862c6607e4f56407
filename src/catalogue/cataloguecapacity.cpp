// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"

#include <cmath>

#include "foundation/apppref.h"
#include "foundation/capture.h"
#include "foundation/filesize.h"
#include "foundation/helpers.h"
#include "foundation/regaccess.h"
#include "platform/diskcalls.h"
#include "platform/paths.h"

// The capacity figures: the drive's space, the reserved amount and the recording time left.

namespace {

// Shown for any amount or time that cannot be worked out: a zero total, a drive without an answer,
// or a rate that makes TimeLeft non-finite.
const QString Unknown = QStringLiteral("不明");

// TimeLeft uses these directly as bytes per minute, and HighRate also stands in for a recorder
// rate of zero.
constexpr double HighRate = 61680000;
constexpr double NormalRate = 39180000;
constexpr double QuarterRate = 16680000;
constexpr double VideoCdRate = 10305000;

// A numeric registry value is used as it is; any other kind goes through its text and WholeNumber.
qint32 RegNumber(RegRoot root, const char* key, const char* name)
{
    const RegValue v = ReadRegValue(root, QString::fromLatin1(key), QString::fromLatin1(name));
    if (v.kind == RegValue::Kind::Number) return v.number;
    return WholeNumber(QVariant(v.toText()));
}

QString ShortestNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// Divides by 8 and multiplies by 60, then rounds to four decimals by scaling by 10000 around
// nearbyint; 12,000,000 bits per second gives 90,000,000.
double Catalogue::BytesPerMinute(double bitsPerSecond)
{
    return std::nearbyint(bitsPerSecond / 8.0 * 60.0 * 10000.0) / 10000.0;
}

// Hours are floored and minutes rounded on their own, then taken modulo 60 and padded to two
// digits: 150,000,000 free bytes at 1,000,000 per minute gives 2 hours and 30. A zero rate makes
// the divisions infinite or NaN, which yields Unknown.
QString Catalogue::TimeLeft(qint64 freeBytes, double bytesPerMinute)
{
    const double free = double(freeBytes);
    const double hours = std::floor(free / (bytesPerMinute * 60.0));
    const double minutes = std::nearbyint(free / bytesPerMinute);
    if (!std::isfinite(hours) || !std::isfinite(minutes)) return Unknown;
    const qint64 m = qint64(std::fmod(minutes, 60.0));
    return QString::number(qint64(hours)) + QStringLiteral("時間") +
           QStringLiteral("%1").arg(m, 2, 10, QChar(u'0')) + QStringLiteral("分");
}

bool Catalogue::GetDiskSpace(const QString& root, qint64& total, qint64& free)
{
    // A DiskSpace that fails still counts as an answer: both figures become 0 and true is
    // returned.
    const auto space = platform::OnDisk(root, [root] {
        qint64 t = 0, f = 0;
        return platform::DiskSpace(root, t, f) ? std::pair(t, f) : std::pair(qint64(0), qint64(0));
    });
    // A drive that does not answer keeps the figures it had.
    if (!space) return false;
    total = space->first;
    free = space->second;
    return true;
}

// A zero audio-plus-video rate falls back to HighRate with quality 0. Any mode other than 1 or 2,
// or a quality without a case, leaves row 0's name as the last call set it.
void Catalogue::ReadRecorderSettings()
{
    const qint32 mode = RegNumber(RegRoot::CurrentUser, Capture::RecorderKey, Capture::CodingMode);
    const qint32 audio = RegNumber(RegRoot::CurrentUser, Capture::RecorderKey, Capture::AudioBitrate);
    const qint32 video = RegNumber(RegRoot::CurrentUser, Capture::RecorderKey, Capture::VideoBitrate);
    m_quality = RegNumber(RegRoot::CurrentUser, Capture::RecorderKey, Capture::TimeShiftQuality);
    m_videoCdMode = RegNumber(RegRoot::CurrentUser, Capture::RecorderKey, Capture::VideoCDMode);
    m_rate = BytesPerMinute(double(audio) + double(video));
    if (m_rate == 0) {
        m_rate = HighRate;
        m_quality = 0;
    }
    const QString mbps = ShortestNumber(double(video) / 1000000.0) + QStringLiteral("Mbps");
    if (mode == 1) {
        m_capacity.RowNames[0] =
            m_videoCdMode != 0 ? QStringLiteral("VideoCD") : QStringLiteral("MPEG1 ") + mbps;
    } else if (mode == 2) {
        switch (m_quality) {
        case 0:
            m_capacity.RowNames[0] = QStringLiteral("高画質");
            break;
        case 1:
            m_capacity.RowNames[0] = QStringLiteral("普通(MPEG2)");
            break;
        case 2:
            m_capacity.RowNames[0] = QStringLiteral("1/2解像度");
            break;
        case 3:
            m_capacity.RowNames[0] = QStringLiteral("1/4解像度");
            break;
        case 5:
            m_capacity.RowNames[0] = mbps;
            break;
        default:
            break;
        }
    }
    // The rows' names depend on the recorder alone: a drive that reports no capacity shows
    // them with "不明" beside them.
    m_capacity.RowNames[1] = m_quality != 0 ? QStringLiteral("高画質") : QStringLiteral("普通");
    m_capacity.RowNames[2] = m_videoCdMode != 0 ? QStringLiteral("1/4解像度") : QStringLiteral("VideoCD");
    // Takes the first two characters of the recording folder, such as D: for a folder on drive D.
    m_capacity.Heading =
        QStringLiteral("録画時間の目安 (") + RecordingFolder().left(2) + QStringLiteral("ドライブ)");
}

void Catalogue::ShowCapacity()
{
    // With a zero total every figure reads Unknown and no bar is drawn, which also keeps the
    // fractions below from dividing by zero.
    if (DiskTotal == 0) {
        m_capacity.Amounts.fill(Unknown);
        m_capacity.Times.fill(Unknown);
        m_capacity.DrawBar = false;
        emit CapacityChanged(m_capacity);
        return;
    }
    m_capacity.Amounts[0] = FormatSize(DiskTotal - DiskFree);
    m_capacity.Amounts[1] = FormatSize(ReserveList.TotalSize);
    m_capacity.Amounts[2] = FormatSize(DiskFree);
    m_capacity.Times[0] = TimeLeft(DiskFree, m_rate);
    // Rows 1 and 2 test the same values that named them in ReadRecorderSettings, so each time
    // stays beside its name.
    m_capacity.Times[1] = TimeLeft(DiskFree, m_quality != 0 ? HighRate : NormalRate);
    m_capacity.Times[2] = TimeLeft(DiskFree, m_videoCdMode != 0 ? QuarterRate : VideoCdRate);
    m_capacity.DrawBar = true;
    m_capacity.UsedFraction = double(DiskTotal - DiskFree) / double(DiskTotal);
    m_capacity.ReservedFraction = double(ReserveList.TotalSize) / double(DiskTotal);
    emit CapacityChanged(m_capacity);
}

void Catalogue::ShowDriveSpace(const QString& folder)
{
    const QString root = folder.left(3);
    const quint64 generation = m_listGeneration;
    platform::OnDiskThen(
        root, this,
        [root] {
            qint64 t = 0, f = 0;
            return platform::DiskSpace(root, t, f) ? std::pair(t, f) : std::pair(qint64(0), qint64(0));
        },
        [this, generation](std::optional<std::pair<qint64, qint64>> space) {
            if (generation != m_listGeneration) return;
            // A drive that answered updates DiskTotal and DiskFree; one that did not keeps the old
            // figures but shows Unknown.
            if (space) {
                DiskTotal = space->first;
                DiskFree = space->second;
            }
            m_capacity.Amounts[0] = space ? FormatSize(space->first - space->second) : Unknown;
            m_capacity.Amounts[1] = Unknown;
            m_capacity.Amounts[2] = space ? FormatSize(space->second) : Unknown;
            m_capacity.Times.fill(Unknown);
            m_capacity.DrawBar = false;
            emit CapacityChanged(m_capacity);
        });
}
