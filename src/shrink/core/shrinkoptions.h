// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a shrink makes of a recording, and the encoder's command line for it.
struct ShrinkOptions
{
    QString codec = QStringLiteral("h264"); // an Id of ShrinkCodec
    int quality = 1;                        // index into ShrinkQualityNames(), 1 the default
    bool deinterlace = true;                // frames the stream marks as interlaced
    bool deleteOriginal = false;
    int speed = 1; // the slow copier's speeds: 0 fastest .. 3 slowest

    bool operator==(const ShrinkOptions&) const = default;
};

struct ShrinkCodec
{
    QString id;      // "h264", "hevc", "av1"
    QString caption; // "H.264"
    QString encoder; // the encoder ffmpeg is asked for
};

// The codecs a shrink can use, best known first; those of an encoders listing ("ffmpeg
// -encoders") only.
QList<ShrinkCodec> KnownShrinkCodecs();
QList<ShrinkCodec> AvailableShrinkCodecs(const QByteArray& encodersListing);
// "高画質", "標準", "省サイズ".
QStringList ShrinkQualityNames();
// The container the new files get, and its extension.
inline const QString ShrinkExtension = QStringLiteral("mkv");

// The bytes per second each of the slow copier's speeds reads.
qint64 ShrinkReadBytesPerSecond(int speed);

// ffmpeg's arguments: sourceHost encoded into outputHost, its input read at readRate times the
// recording's own rate (0: as fast as it goes), progress reported on standard output.
QStringList ShrinkEncoderArguments(const ShrinkOptions& options, const ShrinkCodec& codec,
                                   const QString& sourceHost, const QString& outputHost, double readRate);
// ffprobe's arguments for the facts a check compares, and what it answers.
QStringList ShrinkProbeArguments(const QString& host);
struct ShrinkProbe
{
    double seconds = -1; // the container's duration; -1 unknown
    int audioStreams = 0;
    int videoStreams = 0;
};
ShrinkProbe ParseShrinkProbe(const QByteArray& output);
// ffmpeg's arguments for decoding every stream of host to its end.
QStringList ShrinkDecodeArguments(const QString& host);
// A new length that matches the original's: within a second, or within 0.2 %.
bool ShrinkLengthMatches(double original, double shrunk);
// The final name of a shrunk file: the name with the container's extension; a name that
// already has it gets "-圧縮" before it, so that it never takes the original's name.
QString ShrunkName(const QString& name);
