// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/videorec.h"
#include "foundation/vbdate.h"
#include "mainwindow/filemedia.h"
#include "mainwindow/thumbnailcache.h"
#include "mpegfixture.h"
#include "testdir.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <QUrl>

#include <QtEndian>

namespace {

// One PNG chunk as read from a file: its four-letter type, its data and whether the stored CRC
// matched.
struct Chunk
{
    QByteArray type;
    QByteArray data;
    bool crcOk = false;
};

// Bitwise CRC-32 in the form PNG uses: the reflected polynomial 0xEDB88320, a start value of all
// ones and a final inversion.
quint32 Crc32(const QByteArray& bytes)
{
    quint32 c = 0xffffffffu;
    for (const char b : bytes) {
        c ^= uchar(b);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xffffffffu;
}

QList<Chunk> ReadChunks(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray png = f.readAll();
    // Returns nothing unless the file opens and starts with the eight-byte PNG signature.
    if (!png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) return {};
    QList<Chunk> chunks;
    // Each chunk is a four-byte big-endian length, a four-byte type, the data and a four-byte CRC,
    // 12 + length bytes in all; reading stops at the first chunk that would run past the end.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (at + 12 + qsizetype(length) > png.size()) break;
        // The CRC covers the type and data together, so both are taken as one piece and split
        // afterwards.
        const QByteArray body = png.mid(at + 4, 4 + length);
        chunks.append({body.left(4), body.mid(4),
                       qFromBigEndian<quint32>(png.constData() + at + 8 + length) == Crc32(body)});
        at += 12 + length;
    }
    return chunks;
}

// Builds a chunk in the layout ReadChunks takes apart: the length, then the type and data, then
// the CRC over type + data.
QByteArray MakeChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(Crc32(type + data), crc.data());
    return out + crc;
}

QByteArray Deflate(const QByteArray& text)
{
    // qCompress puts a four-byte length before a zlib stream; PNG's compressed text holds the bare
    // zlib stream.
    return qCompress(text).mid(4); // zlib stream without Qt's size prefix
}

} // namespace

class TestThumbnails : public QObject
{
    Q_OBJECT

  private:
    // Becomes XDG_CACHE_HOME, so every thumbnail lands inside this test folder.
    TestDir m_cache;
    TestDir m_files;
    QString m_stream;

    // A fixed past time used as the stream's modification time in every test.
    static QDateTime Old() { return QDateTime(QDate(2024, 1, 5), QTime(21, 30)); }
    static void Touch(const QString& path, const QDateTime& time)
    {
        QFile f(path);
        // QFile can set the time only on an open file, so it is opened read-only first.
        QVERIFY(f.open(QIODevice::ReadOnly) && f.setFileTime(time, QFileDevice::FileModificationTime));
    }

  private slots:
    void initTestCase()
    {
        qputenv("XDG_CACHE_HOME", m_cache.path().toLocal8Bit());
        // A long URI: a writer that compresses long texts would do so here.
        const QString folder = m_files.filePath(QStringLiteral("a folder with a long name for a long URI"));
        QVERIFY(QDir().mkpath(folder));
        m_stream = folder + QStringLiteral("/Drama.mpg");
        if (!MpegFixture::Make(m_stream, 190, QStringLiteral("320x240")))
            QSKIP("the ffmpeg command is needed to make the stream");
        // Later tests compare against Old(), and the stale-picture test puts this time back when
        // it finishes.
        Touch(m_stream, Old());
    }

    void pictureIsStoredWhereTheDesktopLooks()
    {
        // MTimeOf gives whole seconds since the epoch, here exactly Old().
        const qint64 mtime = ThumbnailCache::MTimeOf(m_stream);
        QCOMPARE(mtime, Old().toSecsSinceEpoch());
        const QString uri = ThumbnailCache::Uri(m_stream);
        QCOMPARE(uri, QString::fromLatin1(QUrl::fromLocalFile(m_stream).toEncoded()));
        QCOMPARE(ThumbnailCache::Find(m_stream, mtime).state, ThumbnailCache::State::Missing);

        const ThumbnailCache::Entry made = ThumbnailCache::Make(m_stream, mtime, 1234);
        QCOMPARE(made.state, ThumbnailCache::State::Ready);
        // The large picture lives under thumbnails/large in the cache, named by the MD5 hex of the
        // URI's UTF-8 bytes with .png added.
        QCOMPARE(made.path, m_cache.path() + QStringLiteral("/thumbnails/large/") +
                                QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex() +
                                QStringLiteral(".png"));
        const QImage image(made.path);
        QCOMPARE(image.text(QStringLiteral("Thumb::URI")), uri);
        QCOMPARE(image.text(QStringLiteral("Thumb::MTime")), QString::number(mtime));
        // The 320×240 stream is scaled to 256×192, which keeps 4:3 at a longest side of 256.
        QCOMPARE(image.size(), QSize(256, 192));
        // The picture must be readable by neither group nor others.
        QCOMPARE(QFile::permissions(made.path) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        // Nothing but the picture is left in the folder.
        QCOMPARE(QDir(m_cache.path() + QStringLiteral("/thumbnails/large")).entryList(QDir::Files).size(), 1);
    }

    // Read as GLib's thumbnail check reads it: plain tEXt chunks up to IEND, nothing else.
    void pictureMeetsTheDesktopsOwnCheck()
    {
        const qint64 mtime = ThumbnailCache::MTimeOf(m_stream);
        const QString uri = ThumbnailCache::Uri(m_stream);
        // A URI over 80 characters makes sure the long-text case is actually tested.
        QVERIFY(uri.size() > 80);
        const ThumbnailCache::Entry made = ThumbnailCache::Make(m_stream, mtime, 1234);
        QCOMPARE(made.state, ThumbnailCache::State::Ready);
        const QList<Chunk> chunks = ReadChunks(made.path);
        QVERIFY(!chunks.isEmpty());
        QCOMPARE(chunks.first().type, QByteArray("IHDR"));
        QCOMPARE(chunks.last().type, QByteArray("IEND"));
        QHash<QByteArray, QByteArray> text;
        bool pictureSeen = false;
        for (const Chunk& c : chunks) {
            QVERIFY2(c.crcOk, c.type.constData());
            pictureSeen = pictureSeen || c.type == "IDAT";
            // The Thumb:: keys must never be stored in compressed or international text chunks.
            if (c.type == "zTXt" || c.type == "iTXt") QVERIFY(!c.data.startsWith("Thumb::"));
            if (c.type != "tEXt") continue;
            // Every tEXt chunk must come before the first IDAT chunk.
            QVERIFY2(!pictureSeen, "text after the picture data");
            const qsizetype nul = c.data.indexOf('\0');
            // The keyword ends at the first NUL and must not be empty.
            QVERIFY(nul > 0);
            text.insert(c.data.left(nul), c.data.mid(nul + 1));
        }
        QCOMPARE(text.value("Thumb::URI"), uri.toLatin1());
        QCOMPARE(text.value("Thumb::MTime"), QByteArray::number(mtime));
        // Thumb::Size holds the size passed to Make, 1234.
        QCOMPARE(text.value("Thumb::Size"), QByteArray("1234"));
        // And any PNG reader takes the picture as it is.
        QImage read(made.path);
        QCOMPARE(read.size(), QSize(256, 192));
        QCOMPARE(read.text(QStringLiteral("Thumb::MTime")), QString::number(mtime));
    }

    // Someone else's picture counts whichever of the three text chunks holds its keys.
    void theirPictureIsReadInEveryTextForm_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("tEXt") << "tEXt";
        QTest::newRow("zTXt") << "zTXt";
        QTest::newRow("iTXt") << "iTXt";
        QTest::newRow("iTXt compressed") << "iTXt z";
    }
    void theirPictureIsReadInEveryTextForm()
    {
        QFETCH(QString, form);
        const qint64 mtime = ThumbnailCache::MTimeOf(m_stream);
        const QString uri = ThumbnailCache::Uri(m_stream);
        const QString large = ThumbnailCache::LargePath(uri);
        QImage plain(8, 6, QImage::Format_RGB32);
        plain.fill(Qt::green);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && plain.save(&buffer, "png"));
        QByteArray chunks;
        for (const auto& [key, value] : {std::pair<QByteArray, QByteArray>{"Thumb::URI", uri.toLatin1()},
                                         {"Thumb::MTime", QByteArray::number(mtime)}}) {
            // tEXt layout: keyword, NUL, text.
            if (form == "tEXt") chunks += MakeChunk("tEXt", key + '\0' + value);
            // zTXt layout: keyword, NUL, compression method 0, compressed text.
            if (form == "zTXt") chunks += MakeChunk("zTXt", key + '\0' + '\0' + Deflate(value));
            if (form == "iTXt")
                chunks += MakeChunk("iTXt", key + '\0' + '\0' + '\0' + "en" + '\0' + '\0' + value);
            if (form == "iTXt z")
                chunks += MakeChunk("iTXt", key + '\0' + '\1' + '\0' + '\0' + '\0' + Deflate(value));
        }
        // Worked offset: 8 bytes of signature plus the IHDR chunk's 12 + 13 = 25 bytes, so the
        // text chunks go straight after IHDR.
        png.insert(8 + 25, chunks);
        QFile::remove(large);
        QFile out(large);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(png) == png.size());
        out.close();
        const ThumbnailCache::Entry found = ThumbnailCache::Find(m_stream, mtime);
        QCOMPARE(found.state, ThumbnailCache::State::Ready);
        QCOMPARE(QImage(found.path).size(), QSize(8, 6));
        // A picture whose Thumb::MTime differs by one second is not accepted.
        QCOMPARE(ThumbnailCache::Find(m_stream, mtime + 1).state, ThumbnailCache::State::Missing);
    }

    void aCurrentPictureIsUsedAndAStaleOneMadeAgain()
    {
        const qint64 mtime = ThumbnailCache::MTimeOf(m_stream);
        const QString uri = ThumbnailCache::Uri(m_stream);
        const QString large = ThumbnailCache::LargePath(uri);
        // One the file manager made: used as it is.
        QImage theirs(16, 12, QImage::Format_RGB32);
        theirs.fill(Qt::red);
        theirs.setText(QStringLiteral("Thumb::URI"), uri);
        theirs.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        QVERIFY(theirs.save(large, "png"));
        const ThumbnailCache::Entry found = ThumbnailCache::Find(m_stream, mtime);
        QCOMPARE(found.state, ThumbnailCache::State::Ready);
        // A picture made elsewhere with matching keys is used unchanged at its own 16×12 size.
        QCOMPARE(QImage(found.path).size(), QSize(16, 12));

        // The recording changed since: the picture is stale and is made anew.
        Touch(m_stream, Old().addSecs(60));
        const qint64 now = ThumbnailCache::MTimeOf(m_stream);
        // Moving the stream's time 60 seconds ahead makes the stored picture stale, so Find
        // reports it missing.
        QCOMPARE(ThumbnailCache::Find(m_stream, now).state, ThumbnailCache::State::Missing);
        const ThumbnailCache::Entry made = ThumbnailCache::Make(m_stream, now, -1);
        QCOMPARE(made.state, ThumbnailCache::State::Ready);
        QCOMPARE(QImage(made.path).size(), QSize(256, 192));
        // The remade picture replaces the old one at the same large path.
        QCOMPARE(ThumbnailCache::Find(m_stream, now).path, large);
        // Puts the fixture's time back for the tests that follow.
        Touch(m_stream, Old());
    }

    void anUndecodableFileIsMarkedFailedUntilItChanges()
    {
        const QString bad = m_files.createFile(QStringLiteral("noise.mpg"), QByteArray(50000, '\x47'));
        Touch(bad, Old());
        const qint64 mtime = ThumbnailCache::MTimeOf(bad);
        // A file of the same byte repeated 50000 times cannot give a picture, so Make reports
        // failure.
        QCOMPARE(ThumbnailCache::Make(bad, mtime, 50000).state, ThumbnailCache::State::Failed);
        const QString fail = ThumbnailCache::FailPath(ThumbnailCache::Uri(bad));
        // Failures are recorded under this program's own folder in thumbnails/fail.
        QVERIFY(fail.contains(QStringLiteral("/thumbnails/fail/tolmaris/")));
        QVERIFY(QFile::exists(fail));
        QCOMPARE(ThumbnailCache::Find(bad, mtime).state, ThumbnailCache::State::Failed);
        // The failure mark counts only for the modification time it was made for.
        QCOMPARE(ThumbnailCache::Find(bad, mtime + 1).state, ThumbnailCache::State::Missing);
        // A folder has no modification time here, which MTimeOf reports as -1.
        QCOMPARE(ThumbnailCache::MTimeOf(m_files.path()), -1);
    }

    void tipShowsPictureLengthAndSize()
    {
        VideoRec rec;
        rec.FileName = QStringLiteral("Drama <1>.mpg");
        rec.Duration = TimeSerial(1, 1);
        rec.Size = 2048;
        const QString tip = FileMedia::TipHtml(rec, QStringLiteral("/tmp/a b.png"));
        // The picture path becomes a file URL with the space percent-encoded.
        QVERIFY2(tip.contains(QStringLiteral("<img src=\"file:///tmp/a%20b.png\">")), qPrintable(tip));
        // Angle brackets in the file name are escaped for HTML.
        QVERIFY(tip.contains(QStringLiteral("Drama &lt;1&gt;.mpg")));
        QVERIFY(tip.contains(QStringLiteral("1時間01分")));
        // 2048 bytes shown as 2 KB (2048 / 1024); either markup around the value is accepted.
        QVERIFY2(tip.contains(QStringLiteral(">2 KB<")) || tip.contains(QStringLiteral("<br>2 KB")),
                 qPrintable(tip));
        // Without a picture path the tip holds no image.
        QVERIFY(!FileMedia::TipHtml(rec, QString()).contains(QStringLiteral("<img")));
    }
};

QTEST_MAIN(TestThumbnails)
#include "test_thumbnails.moc"
