// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/mediaprobe.h"

#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace media {
namespace {

constexpr int BufferSize = 64 * 1024;
// Recordings are MPEG; the other containers a user may add as extensions are allowed too, and
// nothing else is even probed.
constexpr char Whitelist[] = "mpeg,mpegts,mpegvideo,mov,matroska,avi,asf,flv";
// Enough to see every stream of a program stream and where its timestamps start; the end is
// read separately for the last timestamp.
constexpr int64_t LengthProbeSize = 1 << 20;
// A picture past a seek comes within this many packets or not at all.
constexpr int MaxPackets = 3000;

void QuietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct Source
{
    int fd = -1;
    const uint8_t* data = nullptr;
    int64_t size = 0; // of data
    int64_t pos = 0;
    int64_t bytesRead = 0;
    int64_t budget = INT64_MAX; // reads end here, as at the end of the file
    QDeadlineTimer deadline;
    const std::atomic<bool>* cancel = nullptr;

    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source()
    {
        if (fd >= 0) ::close(fd);
    }

    bool Stop() const { return (cancel && cancel->load(std::memory_order_relaxed)) || deadline.hasExpired(); }
    // The size now: a file may shrink or grow while it is read.
    int64_t Size() const
    {
        if (fd < 0) return size;
        struct stat st;
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
    }
};

int ReadPacket(void* opaque, uint8_t* buf, int n)
{
    auto* s = static_cast<Source*>(opaque);
    if (s->Stop()) return AVERROR_EXIT;
    if (n <= 0) return 0;
    if (s->bytesRead >= s->budget) return AVERROR_EOF;
    n = int(std::min<int64_t>(n, s->budget - s->bytesRead));
    int64_t got = 0;
    if (s->fd >= 0) {
        ssize_t r;
        do
            r = ::pread(s->fd, buf, size_t(n), off_t(s->pos));
        while (r < 0 && errno == EINTR);
        if (r < 0) return AVERROR(errno);
        got = r;
    } else if (s->pos < s->size) {
        got = std::min<int64_t>(n, s->size - s->pos);
        std::memcpy(buf, s->data + s->pos, size_t(got));
    }
    if (got == 0) return AVERROR_EOF;
    s->pos += got;
    s->bytesRead += got;
    return int(got);
}

int64_t SeekTo(void* opaque, int64_t offset, int whence)
{
    auto* s = static_cast<Source*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return s->Size();
    int64_t base = 0;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = s->pos;
        break;
    case SEEK_END:
        base = s->Size();
        if (base < 0) return AVERROR(EIO);
        break;
    default:
        return AVERROR(EINVAL);
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return AVERROR(EINVAL);
    s->pos = target;
    return target;
}

int Interrupt(void* opaque)
{
    return static_cast<const Source*>(opaque)->Stop() ? 1 : 0;
}

// One demuxer over a Source; everything is freed with it.
class Input
{
  public:
    Input(const Limits& limits)
    {
        QuietLibraries();
        m_source.deadline = QDeadlineTimer(std::max(0, limits.deadlineMs));
        m_source.cancel = limits.cancel;
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input()
    {
        if (m_fmt) avformat_close_input(&m_fmt);
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
    }

    // An ordinary file only: opened without blocking, so a pipe's open never waits for a
    // writer, and checked on the open descriptor, so nothing can swap it in between.
    bool OpenFile(const QString& hostPath)
    {
        if (hostPath.isEmpty()) return false;
        const QByteArray name = QFile::encodeName(hostPath);
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return false;
        m_source.fd = fd;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
        return Open();
    }

    bool OpenMemory(const uint8_t* data, size_t size)
    {
        if (!data || size == 0) return false;
        m_source.data = data;
        m_source.size = int64_t(size);
        return Open();
    }

    void LimitAnalysis(int64_t probeSize, int64_t analyzeUs)
    {
        m_probeSize = probeSize;
        m_analyzeUs = analyzeUs;
    }

    // Streams and the duration; false when the demuxer found nothing usable in time.
    bool FindStreams()
    {
        if (!m_fmt || m_source.Stop()) return false;
        if (avformat_find_stream_info(m_fmt, nullptr) < 0) return false;
        return !m_source.Stop();
    }

    // Seconds from timestamps; a length guessed from the bit rate is no length.
    double Seconds() const
    {
        if (!m_fmt || m_fmt->duration == AV_NOPTS_VALUE || m_fmt->duration <= 0) return 0;
        if (m_fmt->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return 0;
        const double s = double(m_fmt->duration) / AV_TIME_BASE;
        return std::isfinite(s) ? s : 0;
    }

    AVFormatContext* Format() const { return m_fmt; }
    const Source& Src() const { return m_source; }
    // The next reads stop after this many more bytes: a stretch without a single packet (a
    // file of zeros) is not searched to its end.
    void Budget(int64_t bytes) { m_source.budget = m_source.bytesRead + bytes; }

  private:
    bool Open()
    {
        auto* buffer = static_cast<uint8_t*>(av_malloc(BufferSize));
        if (!buffer) return false;
        m_io = avio_alloc_context(buffer, BufferSize, 0, &m_source, ReadPacket, nullptr, SeekTo);
        if (!m_io) {
            av_free(buffer);
            return false;
        }
        AVFormatContext* fmt = avformat_alloc_context();
        if (!fmt) return false;
        fmt->pb = m_io;
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        fmt->interrupt_callback.callback = Interrupt;
        fmt->interrupt_callback.opaque = &m_source;
        fmt->format_whitelist = av_strdup(Whitelist);
        if (m_probeSize > 0) fmt->probesize = m_probeSize;
        if (m_analyzeUs > 0) fmt->max_analyze_duration = m_analyzeUs;
        // On failure the context is freed and the pointer cleared; our I/O context stays ours.
        if (avformat_open_input(&fmt, "", nullptr, nullptr) < 0) return false;
        m_fmt = fmt;
        return true;
    }

    Source m_source;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_fmt = nullptr;
    int64_t m_probeSize = 0;
    int64_t m_analyzeUs = 0;
};

struct PacketFree
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The length from the timestamps at both ends, as the demuxer reads them: the first packets,
// then the last stretch of the file, without parsing or decoding a picture. Nothing between is
// read, so a two-hour recording costs about what a short one does.
double SecondsFromEnds(Input& in)
{
    AVFormatContext* fmt = in.Format();
    // A container that states its length (Matroska, MP4) is taken at its word.
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) return double(fmt->duration) / AV_TIME_BASE;
    double stated = 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && st->time_base.den > 0)
            stated = std::max(stated, double(st->duration) * av_q2d(st->time_base));
    }
    if (stated > 0 && std::isfinite(stated)) return stated;

    fmt->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    struct Span
    {
        int64_t first = INT64_MAX;
        int64_t last = INT64_MIN;
    };
    std::vector<Span> spans;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet) return 0;
    const auto note = [&](bool start) {
        const int index = packet->stream_index;
        if (packet->pts != AV_NOPTS_VALUE && index >= 0 && index < int(fmt->nb_streams) && index < 4096) {
            if (size_t(index) >= spans.size()) spans.resize(size_t(index) + 1);
            Span& span = spans[size_t(index)];
            if (start) span.first = std::min(span.first, packet->pts);
            span.last = std::max(span.last, packet->pts);
        }
        av_packet_unref(packet.get());
    };
    // Pictures come in decoding order: the earliest of the first packets starts the recording.
    constexpr int StartPackets = 64;
    constexpr int64_t StartBytes = 1 << 20;
    in.Budget(2 * StartBytes);
    for (int n = 0; n < StartPackets && avio_tell(fmt->pb) < StartBytes; ++n) {
        if (in.Src().Stop() || av_read_frame(fmt, packet.get()) < 0) break;
        note(true);
    }
    const int64_t size = avio_size(fmt->pb);
    if (size <= StartBytes) {
        // A small file: read on to its end.
        in.Budget(2 * StartBytes);
        while (!in.Src().Stop() && av_read_frame(fmt, packet.get()) >= 0)
            note(false);
    } else {
        // The last stretch; a longer one where the last has no timestamp (a damaged end).
        bool found = false;
        for (int64_t window = 64 << 10; !found && window <= (int64_t(4) << 20) && !in.Src().Stop();
             window *= 4) {
            in.Budget(window + (64 << 10));
            if (av_seek_frame(fmt, -1, std::max<int64_t>(0, size - window), AVSEEK_FLAG_BYTE) < 0) break;
            while (!in.Src().Stop() && av_read_frame(fmt, packet.get()) >= 0) {
                found = found || packet->pts != AV_NOPTS_VALUE;
                note(false);
            }
        }
    }
    in.Budget(INT64_MAX / 2);
    if (in.Src().Stop()) return 0;
    double seconds = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        const Span& span = spans[i];
        if (span.first == INT64_MAX || span.last == INT64_MIN) continue;
        const AVStream* st = fmt->streams[i];
        int64_t ticks = 0;
        if (__builtin_sub_overflow(span.last, span.first, &ticks)) continue;
        // A 33-bit clock of MPEG that passed zero within the recording.
        if (ticks < 0 && st->pts_wrap_bits > 0 && st->pts_wrap_bits < 62)
            ticks += int64_t(1) << st->pts_wrap_bits;
        if (ticks <= 0 || st->time_base.num <= 0 || st->time_base.den <= 0) continue;
        seconds = std::max(seconds, double(ticks) * av_q2d(st->time_base));
    }
    return std::isfinite(seconds) ? seconds : 0;
}

Probe Measure(Input& in, bool opened)
{
    Probe result;
    if (opened) result.seconds = SecondsFromEnds(in);
    result.bytesRead = in.Src().bytesRead;
    return result;
}

struct CodecDeleter
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleDeleter
{
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

Frame Scale(const AVFrame* picture, int width)
{
    Frame out;
    const int w = picture->width, h = picture->height;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || picture->format < 0 || width <= 0) return out;
    double aspect = double(w) / h;
    const AVRational sar = picture->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0) aspect *= av_q2d(sar);
    if (!std::isfinite(aspect) || aspect <= 0) aspect = double(w) / h;
    const int height = std::clamp(int(std::lround(width / aspect)), 1, width * 4);
    std::unique_ptr<SwsContext, ScaleDeleter> sws(sws_getContext(w, h, AVPixelFormat(picture->format), width,
                                                                 height, AV_PIX_FMT_RGB24, SWS_BILINEAR,
                                                                 nullptr, nullptr, nullptr));
    if (!sws) return out;
    const int stride = (width * 3 + 3) & ~3;
    QByteArray rgb(qsizetype(stride) * height, Qt::Uninitialized);
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(rgb.data()), nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    if (sws_scale(sws.get(), picture->data, picture->linesize, 0, h, planes, strides) != height) return out;
    out.width = width;
    out.height = height;
    out.stride = stride;
    out.rgb = std::move(rgb);
    return out;
}

Frame Grab(Input& in, bool opened, int width)
{
    if (!opened || !in.FindStreams()) return {};
    AVFormatContext* fmt = in.Format();
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) return {};
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), fmt->streams[index]->codecpar) < 0)
        return {};
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return {};

    const double seconds = in.Seconds();
    const int64_t start = fmt->start_time == AV_NOPTS_VALUE ? 0 : fmt->start_time;
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> picture(av_frame_alloc());
    if (!packet || !picture) return {};
    const auto decodeOne = [&]() -> Frame {
        bool draining = false;
        for (int n = 0; n < MaxPackets && !in.Src().Stop(); ++n) {
            if (!draining) {
                const int r = av_read_frame(fmt, packet.get());
                if (r < 0) {
                    draining = true;
                    avcodec_send_packet(decoder.get(), nullptr);
                } else {
                    const bool ours = packet->stream_index == index;
                    if (ours) avcodec_send_packet(decoder.get(), packet.get());
                    av_packet_unref(packet.get());
                    if (!ours) continue;
                }
            }
            const int got = avcodec_receive_frame(decoder.get(), picture.get());
            if (got == 0) {
                Frame out = Scale(picture.get(), width);
                out.seconds = seconds;
                return out;
            }
            if (got != AVERROR(EAGAIN) || draining) break;
        }
        return {};
    };
    // Past the first seconds, which are often black; where nothing can be decoded there (a
    // damaged middle), the start will do.
    if (seconds > 0) {
        const int64_t target = start + int64_t(seconds * AV_TIME_BASE / 10);
        if (av_seek_frame(fmt, -1, target, AVSEEK_FLAG_BACKWARD) >= 0) {
            avcodec_flush_buffers(decoder.get());
            Frame frame = decodeOne();
            if (!frame.isNull() || in.Src().Stop()) return frame;
            if (av_seek_frame(fmt, -1, start, AVSEEK_FLAG_BACKWARD) < 0) return {};
            avcodec_flush_buffers(decoder.get());
        }
    }
    return decodeOne();
}

} // namespace

Probe ProbeFile(const QString& hostPath, const Limits& limits)
{
    Input in(limits);
    in.LimitAnalysis(LengthProbeSize, 0);
    const bool opened = in.OpenFile(hostPath);
    return Measure(in, opened);
}

Probe ProbeMemory(const uint8_t* data, size_t size, const Limits& limits)
{
    Input in(limits);
    in.LimitAnalysis(LengthProbeSize, 0);
    const bool opened = in.OpenMemory(data, size);
    return Measure(in, opened);
}

VbDate DurationFromSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    constexpr double LastMinute = 23 * 60 + 59;
    const double minutes = std::clamp(std::round(seconds / 60), 1.0, LastMinute);
    const int m = int(minutes);
    return TimeSerial(m / 60, m % 60);
}

Frame GrabFrame(const QString& hostPath, int width, const Limits& limits)
{
    Input in(limits);
    const bool opened = in.OpenFile(hostPath);
    return Grab(in, opened, width);
}

Frame GrabFrameMemory(const uint8_t* data, size_t size, int width, const Limits& limits)
{
    Input in(limits);
    const bool opened = in.OpenMemory(data, size);
    return Grab(in, opened, width);
}

} // namespace media
