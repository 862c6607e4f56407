// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/thumbnailcache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QUrl>

#include <array>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace ThumbnailCache {
namespace {

// These are the key names written as tEXt chunks and read back to decide whether an entry still
// fits the file.
const QString ThumbUri = QStringLiteral("Thumb::URI");
const QString ThumbMTime = QStringLiteral("Thumb::MTime");
const QString ThumbSize = QStringLiteral("Thumb::Size");
const QString Software = QStringLiteral("Software");
// The name of the fail/ subfolder that holds this program's failure marks.
const QString Program = QStringLiteral("tolmaris");

QByteArray Inflate(const QByteArray& zlib)
{
    // qUncompress wants the size first; it is only where its buffer starts.
    QByteArray framed(4, '\0');
    // qUncompress expects a four-byte big-endian length before the zlib data; the one nonzero byte
    // only sets the size its buffer starts with.
    framed[2] = '\x10';
    return qUncompress(framed + zlib);
}

// The text chunks before the picture data, read without decoding anything (Qt's own reader
// cuts a key at its first ":", and every key of the standard has two).
QHash<QString, QString> PngText(const QString& png)
{
    QHash<QString, QString> text;
    QFile file(png);
    // A missing file, or one without the PNG signature, yields an empty hash, so Matches finds no
    // keys.
    if (!file.open(QIODevice::ReadOnly) || file.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8)) return text;
    // At most 64 chunks are looked at. Reading stops at the image data or end chunk, at a chunk
    // over 1 MiB (1u << 20), or at a short read, so pixels are never read.
    for (int chunks = 0; chunks < 64; ++chunks) {
        const QByteArray head = file.read(8);
        if (head.size() != 8) break;
        // The chunk length is big-endian and counts only the data. The four CRC bytes after the
        // data are skipped unchecked.
        const quint32 length = (quint32(uchar(head[0])) << 24) | (quint32(uchar(head[1])) << 16) |
                               (quint32(uchar(head[2])) << 8) | quint32(uchar(head[3]));
        const QByteArray type = head.mid(4, 4);
        if (type == "IDAT" || type == "IEND" || length > (1u << 20)) break;
        const QByteArray data = file.read(length);
        if (data.size() != qsizetype(length) || !file.skip(4)) break;
        const qsizetype nul = data.indexOf('\0');
        // A chunk with an empty keyword or none at all is passed over, and so is any chunk that is
        // not one of the three text types.
        if (nul <= 0) continue;
        const QString key = QString::fromLatin1(data.left(nul));
        if (type == "tEXt") {
            text.insert(key, QString::fromLatin1(data.mid(nul + 1)));
        } else if (type == "zTXt" && nul + 1 < data.size() && data[nul + 1] == 0) {
            text.insert(key, QString::fromLatin1(Inflate(data.mid(nul + 2))));
        } else if (type == "iTXt" && nul + 2 < data.size()) {
            // Keyword, compressed flag, method, language, translated keyword, text.
            const bool compressed = data[nul + 1] != 0;
            // After the flag and method bytes, the language and translated keyword fields are
            // skipped. If either lacks its NUL, at becomes -1 and the chunk is dropped.
            qsizetype at = nul + 3;
            for (int skip = 0; skip < 2 && at >= 0; ++skip) {
                const qsizetype end = data.indexOf('\0', at);
                at = end < 0 ? -1 : end + 1;
            }
            if (at >= 0)
                text.insert(key, QString::fromUtf8(compressed ? Inflate(data.mid(at)) : data.mid(at)));
        }
    }
    return text;
}

quint32 Crc32(const QByteArray& bytes)
{
    // The table is built once, on the first call. This is the reflected CRC-32 that PNG chunk
    // trailers carry.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (const char b : bytes)
        c = table[(c ^ uchar(b)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void AppendBigEndian(QByteArray& out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

QByteArray TextChunk(const QString& key, const QString& value)
{
    // The CRC covers the type and data, but the length field counts only the data. Key "A" with
    // value "b" gives a 7-byte body and a length of 3.
    const QByteArray body = "tEXt" + key.toLatin1() + '\0' + value.toLatin1();
    QByteArray chunk;
    AppendBigEndian(chunk, quint32(body.size() - 4));
    chunk += body;
    AppendBigEndian(chunk, Crc32(body));
    return chunk;
}

// Qt stores a long text compressed (zTXt), and the desktop's own check of a thumbnail reads
// plain tEXt only, so the keys are written here, right after the header chunk.
QByteArray EncodePng(const QImage& image, const std::vector<std::pair<QString, QString>>& text)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return QByteArray();
    // The signature takes 8 bytes, then IHDR takes a 4-byte length, 4-byte type, 13 data bytes and
    // 4-byte CRC: 33 bytes in all. The type must sit at offset 12 for this to hold.
    const qsizetype afterHeader = 8 + 4 + 4 + 13 + 4;
    if (png.size() < afterHeader || png.mid(12, 4) != "IHDR") return QByteArray();
    QByteArray chunks;
    for (const auto& [key, value] : text)
        chunks += TextChunk(key, value);
    // Because the text chunks sit right after IHDR, PngText meets them long before its 64-chunk
    // limit or IDAT.
    return png.insert(afterHeader, chunks);
}

bool Matches(const QString& png, const QString& uri, qint64 mtime)
{
    const QHash<QString, QString> text = PngText(png);
    // Both the URI and the decimal mtime must match exactly. A missing key compares as an empty
    // string.
    return text.value(ThumbUri) == uri && text.value(ThumbMTime) == QString::number(mtime);
}

// Written beside the final name and renamed over it: a reader never sees half a picture.
bool Store(const QImage& image, const QString& path, const QString& uri, qint64 mtime, qint64 size)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return false;
    // The folder and the file are restricted to the owner; the result of setPermissions is not
    // looked at.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::vector<std::pair<QString, QString>> text{{ThumbUri, uri}, {ThumbMTime, QString::number(mtime)}};
    // A negative size leaves Thumb::Size out of the picture.
    if (size >= 0) text.emplace_back(ThumbSize, QString::number(size));
    text.emplace_back(Software, QStringLiteral("Tolmaris"));
    const QByteArray png = EncodePng(image, text);
    if (png.isEmpty()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // On a short write the temporary file is discarded, so any earlier entry at path stays whole.
    // Only commit replaces it.
    if (file.write(png) != png.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

QString Root()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // An empty or relative XDG_CACHE_HOME is ignored, and ~/.cache is used instead.
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/thumbnails");
}

QString Uri(const QString& hostPath)
{
    return QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(hostPath).absoluteFilePath()).toEncoded());
}

static QString Md5Name(const QString& uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

QString LargePath(const QString& uri)
{
    return Root() + QStringLiteral("/large/") + Md5Name(uri);
}

QString FailPath(const QString& uri)
{
    return Root() + QStringLiteral("/fail/") + Program + u'/' + Md5Name(uri);
}

qint64 MTimeOf(const QString& hostPath, qint64* size)
{
    struct stat st;
    const QByteArray name = QFile::encodeName(hostPath);
    // Returns -1 for an empty path, a failed stat, or anything but a regular file; size is written
    // only on success.
    if (hostPath.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    if (size) *size = qint64(st.st_size);
    // Only whole seconds are kept, which is the form Store writes to Thumb::MTime and Matches
    // compares.
    return qint64(st.st_mtim.tv_sec);
}

Entry Find(const QString& hostPath, qint64 mtime)
{
    if (hostPath.isEmpty() || mtime < 0) return {};
    const QString uri = Uri(hostPath);
    const QString large = LargePath(uri);
    // The large picture is checked before the fail mark. Both carry the URI and mtime, so once the
    // file is rewritten neither matches and the result is Missing.
    if (Matches(large, uri, mtime)) return {State::Ready, large};
    if (Matches(FailPath(uri), uri, mtime)) return {State::Failed, QString()};
    return {};
}

Entry Make(const QString& hostPath, qint64 mtime, qint64 size, const media::Limits& limits)
{
    if (hostPath.isEmpty() || mtime < 0) return {};
    const QString uri = Uri(hostPath);
    const media::Frame frame = media::GrabFrame(hostPath, Size, limits);
    // Given up for the deadline or a close: no verdict on the file.
    if (frame.isNull() && limits.cancel && limits.cancel->load()) return {};
    // Any other null frame is a verdict. A 1x1 transparent PNG under fail/ records it, and Failed
    // is returned even if that store fails.
    if (frame.isNull()) {
        QImage mark(1, 1, QImage::Format_ARGB32);
        mark.fill(Qt::transparent);
        Store(mark, FailPath(uri), uri, mtime, size);
        return {State::Failed, QString()};
    }
    // This QImage wraps the frame's bytes without copying them. The scaled or copy call below
    // gives it its own pixels before frame goes out of scope.
    QImage image(reinterpret_cast<const uchar*>(frame.rgb.constData()), frame.width, frame.height,
                 frame.stride, QImage::Format_RGB888);
    // A picture taller than wide still fits the large size.
    if (image.height() > Size)
        image = image.scaled(Size, Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else
        image = image.copy();
    const QString large = LargePath(uri);
    // A failed store returns Missing rather than Ready, so a later Find or Make tries again.
    if (!Store(image, large, uri, mtime, size)) return {};
    return {State::Ready, large};
}

} // namespace ThumbnailCache
