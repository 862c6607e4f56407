// SPDX-License-Identifier: GPL-3.0-or-later
#include "shrink/core/shrinkoptions.h"

#include "slowcopy/core/slowcopier.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The constant-quality setting of each step per codec; the middle step is meant to look the
// same as the broadcast.
int QualityValue(const QString& codec, int step)
{
    // Each table is indexed by step 0..2, the same order as ShrinkQualityNames(): step 0 has the
    // lowest crf value and so the most quality kept, step 2 the highest and the smallest file.
    static const int h264[] = {18, 21, 24};
    static const int hevc[] = {20, 23, 26};
    static const int av1[] = {26, 32, 38};
    // A step out of range, such as a quality read back from the list file, is clamped, so 5 reads
    // index 2 and -1 reads index 0, and the tables are never read past their ends.
    step = std::clamp(step, 0, 2);
    if (codec == u"hevc") return hevc[step];
    if (codec == u"av1") return av1[step];
    // Any id other than "hevc" or "av1", an unknown one included, gets the H.264 values: ("h264",
    // 1) gives 21, while ("av1", 2) gives 38.
    return h264[step];
}

} // namespace

// Callers fall back to first() when an id or index is not found, so the entry listed first is the
// default codec.
QList<ShrinkCodec> KnownShrinkCodecs()
{
    return {
        {QStringLiteral("h264"), QStringLiteral("H.264"), QStringLiteral("libx264")},
        {QStringLiteral("hevc"), QStringLiteral("H.265"), QStringLiteral("libx265")},
        {QStringLiteral("av1"), QStringLiteral("AV1"), QStringLiteral("libsvtav1")},
    };
}

QList<ShrinkCodec> AvailableShrinkCodecs(const QByteArray& encodersListing)
{
    // Lines such as " V....D libx264   libx264 H.264 ...": video encoders by name.
    QStringList names;
    // simplified() collapses the runs of spaces, so " V....D libx264   libx264 H.264" splits into
    // "V....D", "libx264", …; the six-character flags field starting with 'V' marks a video
    // encoder, and heading lines fail that test.
    for (const QByteArray& line : encodersListing.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0].size() == 6 && fields[0].startsWith('V'))
            names.append(QString::fromLatin1(fields[1]));
    }
    // Walking KnownShrinkCodecs() keeps its order in the result; an empty or unreadable listing
    // gives an empty list.
    QList<ShrinkCodec> codecs;
    for (const ShrinkCodec& codec : KnownShrinkCodecs())
        if (names.contains(codec.encoder)) codecs.append(codec);
    return codecs;
}

QStringList ShrinkQualityNames()
{
    return {QStringLiteral("高画質"), QStringLiteral("標準"), QStringLiteral("省サイズ")};
}

// ChunkSizes holds one chunk per 100 ms, so ten chunks make a second; the clamp keeps any speed
// inside the table.
qint64 ShrinkReadBytesPerSecond(int speed)
{
    // One chunk per 100 ms, as the copier paces.
    return qint64(SlowCopier::ChunkSizes[std::clamp(speed, 0, SlowCopier::SpeedCount - 1)]) * 10;
}

QStringList ShrinkEncoderArguments(const ShrinkOptions& options, const ShrinkCodec& codec,
                                   const QString& sourceHost, const QString& outputHost, double readRate)
{
    // -y lets ffmpeg write over an output file that already exists instead of stopping to ask,
    // which -nostdin could not answer anyway.
    QStringList args{QStringLiteral("-nostdin"),  QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                     QStringLiteral("-loglevel"), QStringLiteral("error"),        QStringLiteral("-y")};
    // A readRate of 0 or less leaves -readrate out; otherwise three decimals are written, so 0.25
    // becomes "0.250".
    if (readRate > 0) args << QStringLiteral("-readrate") << QString::number(readRate, 'f', 3);
    args << QStringLiteral("-i") << sourceHost;
    // Only the first video stream is taken, but every audio stream; the "?" lets a recording
    // without audio still encode instead of failing the map.
    args << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringLiteral("-map")
         << QStringLiteral("0:a?");
    // deint=interlaced only touches frames flagged as interlaced, and send_frame gives one output
    // frame per input frame, so the frame rate stays the same.
    if (options.deinterlace)
        args << QStringLiteral("-vf") << QStringLiteral("yadif=mode=send_frame:parity=auto:deint=interlaced");
    args << QStringLiteral("-c:v") << codec.encoder;
    const QString q = QString::number(QualityValue(codec.id, options.quality));
    // The AV1 encoder takes a numbered preset, while the x264 and x265 encoders take a named one.
    if (codec.id == u"av1")
        args << QStringLiteral("-preset") << QStringLiteral("8") << QStringLiteral("-crf") << q;
    else
        args << QStringLiteral("-preset") << QStringLiteral("medium") << QStringLiteral("-crf") << q;
    // libx265 logs through its own options, so its level is set to errors here as well, matching
    // -loglevel error.
    if (codec.id == u"hevc") args << QStringLiteral("-x265-params") << QStringLiteral("log-level=error");
    args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    // The broadcast's audio as it is, every stream of it.
    args << QStringLiteral("-c:a") << QStringLiteral("copy");
    // -progress pipe:1 writes key=value progress lines to standard output; -nostats above keeps
    // the usual stats line off standard error.
    args << QStringLiteral("-progress") << QStringLiteral("pipe:1");
    // -f forces Matroska whatever extension outputHost has.
    args << QStringLiteral("-f") << QStringLiteral("matroska") << outputHost;
    return args;
}

QStringList ShrinkProbeArguments(const QString& host)
{
    // Each stream prints its own "codec_type=..." line, and the format prints one "duration=..."
    // line, with no section wrappers: the plain form that ParseShrinkProbe reads.
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-show_entries"),
            QStringLiteral("format=duration:stream=codec_type"),
            QStringLiteral("-of"),
            QStringLiteral("default=noprint_wrappers=1"),
            host};
}

ShrinkProbe ParseShrinkProbe(const QByteArray& output)
{
    ShrinkProbe probe;
    // Every codec_type line counts one stream; a duration that is not a number, such as "N/A", or
    // one that is negative leaves seconds at -1, and a later valid duration line overwrites an
    // earlier one.
    for (const QByteArray& raw : output.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line == "codec_type=audio") ++probe.audioStreams;
        if (line == "codec_type=video") ++probe.videoStreams;
        if (line.startsWith("duration=")) {
            bool ok = false;
            const double d = line.mid(9).toDouble(&ok);
            if (ok && d >= 0) probe.seconds = d;
        }
    }
    return probe;
}

QStringList ShrinkDecodeArguments(const QString& host)
{
    // -xerror makes the first decode error end ffmpeg with a failure, -map 0 takes every stream,
    // and the null muxer discards the frames, so only errors and the exit code are left.
    return {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
            QStringLiteral("-nostats"), QStringLiteral("-v"),
            QStringLiteral("error"),    QStringLiteral("-xerror"),
            QStringLiteral("-i"),       host,
            QStringLiteral("-map"),     QStringLiteral("0"),
            QStringLiteral("-f"),       QStringLiteral("null"),
            QStringLiteral("-")};
}

bool ShrinkLengthMatches(double original, double shrunk)
{
    // An unknown length (-1 from the probe) never matches.
    if (original < 0 || shrunk < 0) return false;
    // The tolerance is the larger of 1 s and 0.2 %: for 3600 s it is 7.2 s, for 300 s it is 1 s,
    // because 0.6 s is below 1 s.
    return std::fabs(original - shrunk) <= std::max(1.0, original * 0.002);
}

QString ShrunkName(const QString& name)
{
    // The test is dot > 0, so a name starting with a dot, such as ".mkv", counts as having no
    // extension and becomes ".mkv.mkv".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot + 1) : QString();
    // "show.ts" becomes "show.mkv", and "show.MKV" becomes "show-圧縮.mkv"; the comparison ignores
    // case, so the new name never equals the original's even when the original's extension differs
    // only in case.
    if (ext.compare(ShrinkExtension, Qt::CaseInsensitive) == 0)
        return base + QStringLiteral("-圧縮.") + ShrinkExtension;
    return base + u'.' + ShrinkExtension;
}
