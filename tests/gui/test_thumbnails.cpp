#include "catalogue/videorec.h"
#include "foundation/vbdate.h"
#include "mainwindow/filemedia.h"
#include "mainwindow/thumbnailcache.h"
#include "mpegfixture.h"
#include "testdir.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTest>

class TestThumbnails : public QObject
{
    Q_OBJECT

  private:
    TestDir m_cache;
    TestDir m_files;
    QString m_stream;

    static QDateTime Old() { return QDateTime(QDate(2024, 1, 5), QTime(21, 30)); }
    static void Touch(const QString& path, const QDateTime& time)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly) && f.setFileTime(time, QFileDevice::FileModificationTime));
    }

  private slots:
    void initTestCase()
    {
        qputenv("XDG_CACHE_HOME", m_cache.path().toLocal8Bit());
        m_stream = m_files.filePath(QStringLiteral("Drama.mpg"));
        if (!MpegFixture::Make(m_stream, 190, QStringLiteral("320x240")))
            QSKIP("the ffmpeg command is needed to make the stream");
        Touch(m_stream, Old());
    }

    void pictureIsStoredWhereTheDesktopLooks()
    {
        const qint64 mtime = ThumbnailCache::MTimeOf(m_stream);
        QCOMPARE(mtime, Old().toSecsSinceEpoch());
        const QString uri = ThumbnailCache::Uri(m_stream);
        QCOMPARE(uri, QStringLiteral("file://") + m_stream);
        QCOMPARE(ThumbnailCache::Find(m_stream, mtime).state, ThumbnailCache::State::Missing);

        const ThumbnailCache::Entry made = ThumbnailCache::Make(m_stream, mtime, 1234);
        QCOMPARE(made.state, ThumbnailCache::State::Ready);
        QCOMPARE(made.path, m_cache.path() + QStringLiteral("/thumbnails/large/") +
                                QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex() +
                                QStringLiteral(".png"));
        const QImage image(made.path);
        QCOMPARE(image.text(QStringLiteral("Thumb::URI")), uri);
        QCOMPARE(image.text(QStringLiteral("Thumb::MTime")), QString::number(mtime));
        QCOMPARE(image.size(), QSize(256, 192));
        QCOMPARE(QFile::permissions(made.path) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        // Nothing but the picture is left in the folder.
        QCOMPARE(QDir(m_cache.path() + QStringLiteral("/thumbnails/large")).entryList(QDir::Files).size(), 1);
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
        QCOMPARE(QImage(found.path).size(), QSize(16, 12));

        // The recording changed since: the picture is stale and is made anew.
        Touch(m_stream, Old().addSecs(60));
        const qint64 now = ThumbnailCache::MTimeOf(m_stream);
        QCOMPARE(ThumbnailCache::Find(m_stream, now).state, ThumbnailCache::State::Missing);
        const ThumbnailCache::Entry made = ThumbnailCache::Make(m_stream, now, -1);
        QCOMPARE(made.state, ThumbnailCache::State::Ready);
        QCOMPARE(QImage(made.path).size(), QSize(256, 192));
        QCOMPARE(ThumbnailCache::Find(m_stream, now).path, large);
        Touch(m_stream, Old());
    }

    void anUndecodableFileIsMarkedFailedUntilItChanges()
    {
        const QString bad = m_files.createFile(QStringLiteral("noise.mpg"), QByteArray(50000, '\x47'));
        Touch(bad, Old());
        const qint64 mtime = ThumbnailCache::MTimeOf(bad);
        QCOMPARE(ThumbnailCache::Make(bad, mtime, 50000).state, ThumbnailCache::State::Failed);
        const QString fail = ThumbnailCache::FailPath(ThumbnailCache::Uri(bad));
        QVERIFY(fail.contains(QStringLiteral("/thumbnails/fail/tolmaris/")));
        QVERIFY(QFile::exists(fail));
        QCOMPARE(ThumbnailCache::Find(bad, mtime).state, ThumbnailCache::State::Failed);
        QCOMPARE(ThumbnailCache::Find(bad, mtime + 1).state, ThumbnailCache::State::Missing);
        QCOMPARE(ThumbnailCache::MTimeOf(m_files.path()), -1);
    }

    void tipShowsPictureLengthAndSize()
    {
        VideoRec rec;
        rec.FileName = QStringLiteral("Drama <1>.mpg");
        rec.Duration = TimeSerial(1, 1);
        rec.Size = 2048;
        const QString tip = FileMedia::TipHtml(rec, QStringLiteral("/tmp/a b.png"));
        QVERIFY2(tip.contains(QStringLiteral("<img src=\"file:///tmp/a%20b.png\">")), qPrintable(tip));
        QVERIFY(tip.contains(QStringLiteral("Drama &lt;1&gt;.mpg")));
        QVERIFY(tip.contains(QStringLiteral("1時間01分")));
        QVERIFY2(tip.contains(QStringLiteral(">2 KB<")) || tip.contains(QStringLiteral("<br>2 KB")),
                 qPrintable(tip));
        QVERIFY(!FileMedia::TipHtml(rec, QString()).contains(QStringLiteral("<img")));
    }
};

QTEST_MAIN(TestThumbnails)
#include "test_thumbnails.moc"
