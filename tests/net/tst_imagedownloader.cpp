/*
 * Checks how BSImageDownloader and BSFileCache fetch, decode, scale and store images, using a
 * local HTTP peer and a documents folder set up for each test. With the cache flag set, a
 * downloader first looks for a file named after the MD5 of the URL and goes to the network only if
 * that gives no image. The result goes to the image view and then to the delegate as index,
 * indexPath and indexKey, the last of which ends the waiting. Other tests call BSFileCache
 * directly and need no server, since a URL is then only a key.
 */
#include "ZuviZerurar/Base/MD5/BSMD5.h"
#include "ZuviZerurar/Base/Net/BSFileCache.h"
#include "ZuviZerurar/Base/Net/BSImageDownloader.h"

#include "platform/ui/ImageView.h"
#include "support/AppState.h"
#include "support/HttpPeer.h"
#include "support/PngBytes.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTest>

#include <memory>

namespace {

QByteArray pngBytes(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    // The leading :: picks the global helper; the plain name would find this function, which hides
    // it.
    return ::pngBytes(image);
}

// A file that cannot be opened gives empty bytes, so comparing with real image data also proves
// that the file exists.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Recorder : public BSImageDownloaderDelegate {
public:
    QStringList events;
    QImage image;
    QVariant indexPath, indexKey;
    int index = -1;

    void imageDidLoadWithIndex(const QImage &i, int idx) override {
        events << "index";
        image = i;
        index = idx;
    }
    void imageDidLoadWithIndexPath(const QImage &, const QVariant &path) override {
        events << "indexPath";
        indexPath = path;
    }
    void imageDidLoadWithIndexKey(const QImage &, const QVariant &key) override {
        events << "indexKey";
        indexKey = key;
    }
    // The indexKey callback is the last of the three, so the image and both other values are in
    // place by then.
    bool done() const { return events.contains("indexKey"); }
};

} // namespace

class TestImageDownloader : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void cacheIsWrittenThenReadAcrossDownloaders();
    void undecodableCacheFileIsFetchedAgain();
    void withoutCacheFlagCacheIsLeftAlone();
    void failedDownloadShowsPlaceholder_data();
    void failedDownloadShowsPlaceholder();
    void bytesThatAreNoImageClearTheView();
    void scaling_data();
    void scaling();
    void cancelledDownloadIsSilent();
    void failedCacheWriteStillDelivers();
    void cacheFileIsReplacedWhole();
    void imageOverDecoderLimitIsKept();
    void decodesWhatTheBytesAre_data();
    void decodesWhatTheBytesAre();

private:
    std::unique_ptr<HttpPeer> peer;
    std::unique_ptr<AppState> state;
};

void TestImageDownloader::init() {
    state = std::make_unique<AppState>();
    QVERIFY(state->isValid());
    peer = std::make_unique<HttpPeer>();
    QVERIFY(peer->isRunning());
}

void TestImageDownloader::cleanup() {
    peer.reset();
    state.reset();
}

void TestImageDownloader::cacheIsWrittenThenReadAcrossDownloaders() {
    const QByteArray png = pngBytes(40, 30, Qt::red);
    peer->on("/images/metro/logo/1.png", HttpPeer::Reply::bytes(png, "image/png"));
    const QString url = peer->url("/images/metro/logo/1.png");
    const QString file = QDir(state->documentsPath()).filePath(BSMD5::md5String(url));
    QCOMPARE(BSFileCache::filePath(url), file);
    // The file name is the MD5 as 32 upper-case hex digits; a change of case would orphan files
    // already stored on a case-sensitive file system.
    QVERIFY(QFileInfo(file).fileName().contains(QRegularExpression("^[0-9A-F]{32}$")));

    platform::ImageView view;
    Recorder first;
    {
        // The block destroys this downloader before the second one starts, so the second can get
        // the image only from the file.
        BSImageDownloader downloader;
        downloader.setCacheImage(true);
        downloader.setImageURLString(url);
        downloader.setImageView(&view);
        downloader.setDelegate(&first);
        downloader.setIndex(7);
        downloader.setIndexKey(QStringLiteral("1"));
        downloader.startDownload();
        // A download reports nothing before the event loop runs, in contrast to the cache hit
        // further down.
        QVERIFY(first.events.isEmpty());
        QTRY_VERIFY(first.done());
        QCOMPARE(downloader.networkImage().size(), QSize(40, 30));
    }
    QCOMPARE(first.events, QStringList({"index", "indexPath", "indexKey"}));
    QCOMPARE(first.index, 7);
    QCOMPARE(first.indexKey, QVariant(QStringLiteral("1")));
    QCOMPARE(view.image().size(), QSize(40, 30));
    QCOMPARE(fileBytes(file), png);
    QCOMPARE(peer->requestCount("/images/metro/logo/1.png"), 1);

    // A second downloader finds the file and delivers inside startDownload.
    platform::ImageView secondView;
    Recorder second;
    BSImageDownloader again;
    again.setCacheImage(true);
    again.setImageURLString(url);
    again.setImageView(&secondView);
    again.setDelegate(&second);
    again.startDownload();
    // No event loop has run since startDownload, so the callbacks came from within that call.
    // Callers must have the view and delegate set before starting.
    QCOMPARE(second.events, QStringList({"index", "indexPath", "indexKey"}));
    QCOMPARE(second.image.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(secondView.image().size(), QSize(40, 30));
    QVERIFY(!again.isDownloading());
    // Gives anything that was merely postponed a chance to run; the peer's count must still be 1
    // afterwards.
    QCoreApplication::processEvents();
    QVERIFY(!again.isDownloading());
    QCOMPARE(peer->requestCount("/images/metro/logo/1.png"), 1);
}

void TestImageDownloader::undecodableCacheFileIsFetchedAgain() {
    const QByteArray png = pngBytes(20, 20, Qt::blue);
    peer->on("/images/metro/map/1.png", HttpPeer::Reply::bytes(png, "image/png"));
    const QString url = peer->url("/images/metro/map/1.png");
    QVERIFY(BSFileCache::setCacheData("<html>gateway error</html>", url));
    QVERIFY(BSFileCache::cacheImage(url).isNull());
    QVERIFY2(!QFile::exists(BSFileCache::filePath(url)), "a file that is no image is dropped");

    // The check above removed the first broken file, so another is stored. This one begins like a
    // PNG but has no usable content, and the downloader must replace it with the fetched bytes.
    QVERIFY(BSFileCache::setCacheData("\x89PNG truncated", url));
    Recorder rec;
    BSImageDownloader downloader;
    downloader.setCacheImage(true);
    downloader.setImageURLString(url);
    downloader.setDelegate(&rec);
    downloader.startDownload();
    QTRY_VERIFY(rec.done());
    QCOMPARE(peer->requestCount("/images/metro/map/1.png"), 1);
    QCOMPARE(rec.image.pixelColor(0, 0), QColor(Qt::blue));
    QCOMPARE(fileBytes(BSFileCache::filePath(url)), png);
}

void TestImageDownloader::withoutCacheFlagCacheIsLeftAlone() {
    peer->on("/a.png", HttpPeer::Reply::bytes(pngBytes(10, 10, Qt::blue), "image/png"));
    const QString url = peer->url("/a.png");
    // The two colours tell the sources apart: red is in the cache, blue comes from the peer.
    const QByteArray cached = pngBytes(10, 10, Qt::red);
    QVERIFY(BSFileCache::setCacheData(cached, url));

    Recorder rec;
    BSImageDownloader downloader;
    downloader.setImageURLString(url);
    downloader.setDelegate(&rec);
    downloader.startDownload();
    QTRY_VERIFY(rec.done());
    QCOMPARE(rec.image.pixelColor(0, 0), QColor(Qt::blue));
    QCOMPARE(fileBytes(BSFileCache::filePath(url)), cached);
    // One file, the one stored above: the download added none.
    QCOMPARE(QDir(state->documentsPath()).entryList(QDir::Files).size(), 1);
}

void TestImageDownloader::failedDownloadShowsPlaceholder_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("connection refused") << "refused";
    QTest::newRow("cut midway") << "/cut.png";
}

void TestImageDownloader::failedDownloadShowsPlaceholder() {
    QFETCH(QString, path);
    HttpPeer::Reply cut =
        HttpPeer::Reply::bytes(pngBytes(300, 300, Qt::green) + QByteArray(40000, 'x'), "image/png");
    cut.dropAfterBytes = 20000;
    peer->on("/cut.png", cut);
    QString url = peer->url(path);
    if (path == "refused") {
        HttpPeer closed;
        url = closed.url("/x.png");
    }

    const QImage placeholder = BSImageDownloader::placeholderImage();
    QCOMPARE(placeholder.size(), QSize(57, 57));
    platform::ImageView view;
    Recorder rec;
    BSImageDownloader downloader;
    downloader.setCacheImage(true);
    downloader.setImageURLString(url);
    downloader.setImageView(&view);
    downloader.setDelegate(&rec);
    // The value is handed back unchanged in the indexPath callback, so any variant will do.
    downloader.setIndexPathInTableView(QVariant::fromValue(QPoint(0, 3)));
    downloader.startDownload();
    QTRY_VERIFY(rec.done());
    QCOMPARE(rec.events, QStringList({"index", "indexPath", "indexKey"}));
    QCOMPARE(rec.image, placeholder);
    QCOMPARE(view.image(), placeholder);
    QCOMPARE(rec.indexPath, QVariant::fromValue(QPoint(0, 3)));
    // The placeholder is shown but not stored; otherwise a later start would find it in the cache
    // instead of trying the network again.
    QVERIFY(!QFile::exists(BSFileCache::filePath(url)));
}

void TestImageDownloader::bytesThatAreNoImageClearTheView() {
    HttpPeer::Reply html = HttpPeer::Reply::bytes("<html>not here</html>", "text/html");
    html.status = 404;
    peer->on("/gone.png", html);
    peer->on("/text.png", HttpPeer::Reply::text("hello"));
    for (const QString path : {"/gone.png", "/text.png"}) {
        platform::ImageView view;
        // The view starts with an image, so a null one at the end proves that it was cleared.
        // Unlike a broken transfer, a completed one whose bytes are no image gives a null image
        // and not the placeholder, with status 404 as with 200.
        view.setImage(BSImageDownloader::placeholderImage());
        Recorder rec;
        BSImageDownloader downloader;
        downloader.setCacheImage(true);
        downloader.setImageURLString(peer->url(path));
        downloader.setImageView(&view);
        downloader.setDelegate(&rec);
        downloader.startDownload();
        QTRY_VERIFY(rec.done());
        QVERIFY(rec.image.isNull());
        QVERIFY(view.image().isNull());
        QVERIFY(!QFile::exists(BSFileCache::filePath(peer->url(path))));
    }
}

void TestImageDownloader::scaling_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("bound");
    QTest::addColumn<QSize>("expected");

    // The width becomes the bound and the height follows: 50 * 100 / 200 = 25.
    QTest::newRow("wide image shrinks to the bound") << QSize(200, 50) << 100 << QSize(100, 25);
    QTest::newRow("smaller image stays") << QSize(60, 80) << 100 << QSize(60, 80);
    QTest::newRow("no bound") << QSize(200, 50) << 0 << QSize(200, 50);
    // The height of 200 is over the bound, but it is the width that is set to 100. The height
    // becomes 200 * 100 / 50 = 400, so the image grows.
    QTest::newRow("tall image: the bound is the width") << QSize(50, 200) << 100 << QSize(100, 400);
    // 100 * 100 / 300 is 33.3, which ends up as 33.
    QTest::newRow("height rounds") << QSize(300, 100) << 100 << QSize(100, 33);
}

void TestImageDownloader::scaling() {
    QFETCH(QSize, size);
    QFETCH(int, bound);
    QFETCH(QSize, expected);
    peer->on("/s.png",
             HttpPeer::Reply::bytes(pngBytes(size.width(), size.height(), Qt::gray), "image/png"));
    Recorder rec;
    BSImageDownloader downloader;
    downloader.setImageURLString(peer->url("/s.png"));
    downloader.setImageHeight(bound);
    downloader.setDelegate(&rec);
    downloader.startDownload();
    QTRY_VERIFY(rec.done());
    QCOMPARE(rec.image.size(), expected);
}

void TestImageDownloader::cancelledDownloadIsSilent() {
    HttpPeer::Reply slow = HttpPeer::Reply::bytes(pngBytes(10, 10, Qt::red), "image/png");
    slow.delayMs = 300;
    peer->on("/slow.png", slow);
    Recorder rec;
    platform::ImageView view;
    {
        BSImageDownloader downloader;
        downloader.setCacheImage(true);
        downloader.setImageURLString(peer->url("/slow.png"));
        downloader.setImageView(&view);
        downloader.setDelegate(&rec);
        downloader.startDownload();
        // The request must have reached the peer, so that the cancel hits a download in flight.
        QTRY_COMPARE(peer->requestCount("/slow.png"), 1);
        downloader.cancelDownload();
        QVERIFY(!downloader.isDownloading());

        // Started again to cover the second way of stopping: the end of the block destroys the
        // downloader while this request is still waiting.
        downloader.startDownload();
        QTRY_COMPARE(peer->requestCount("/slow.png"), 2);
    } // destroyed while downloading
    // Both delayed answers must be over before silence means anything.
    QTRY_COMPARE(peer->answeredCount("/slow.png"), 2);
    QCoreApplication::processEvents();
    QVERIFY(rec.events.isEmpty());
    QVERIFY(view.image().isNull());
    QVERIFY(!QFile::exists(BSFileCache::filePath(peer->url("/slow.png"))));
}

void TestImageDownloader::failedCacheWriteStillDelivers() {
    peer->on("/logo.png", HttpPeer::Reply::bytes(pngBytes(12, 12, Qt::red), "image/png"));
    const QString url = peer->url("/logo.png");
    // A folder where the cache file should go makes every write fail.
    QVERIFY(QDir().mkpath(BSFileCache::filePath(url)));
    // Confirms the set-up: if this write succeeded, the delivery below would prove nothing about
    // failed writes.
    QVERIFY(!BSFileCache::setCacheData("x", url));

    Recorder rec;
    BSImageDownloader downloader;
    downloader.setCacheImage(true);
    downloader.setImageURLString(url);
    downloader.setDelegate(&rec);
    downloader.startDownload();
    QTRY_VERIFY(rec.done());
    QCOMPARE(rec.image.size(), QSize(12, 12));
}

void TestImageDownloader::cacheFileIsReplacedWhole() {
    const QString url = QStringLiteral("http://127.0.0.1:1/images/metro/map/2.png");
    QVERIFY(BSFileCache::setCacheData(pngBytes(5, 5, Qt::red), url));
    const QByteArray second = pngBytes(8, 8, Qt::blue);
    QVERIFY(BSFileCache::setCacheData(second, url));
    QCOMPARE(fileBytes(BSFileCache::filePath(url)), second);
    // Hidden files are counted too, so a temporary file left over from the replacement would be
    // noticed.
    QCOMPARE(QDir(state->documentsPath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QCOMPARE(BSFileCache::cacheImage(url).size(), QSize(8, 8));
    QVERIFY(BSFileCache::cacheImage(QStringLiteral("http://127.0.0.1:1/none.png")).isNull());
}

void TestImageDownloader::imageOverDecoderLimitIsKept() {
    const QString url = QStringLiteral("http://127.0.0.1:1/images/metro/map/3.png");
    QVERIFY(BSFileCache::setCacheData(pngBytes(1000, 1000, Qt::white), url));
    const int limit = QImageReader::allocationLimit();
    // The limit is in megabytes. 1000 x 1000 pixels of four bytes need about 3.8, so decoding is
    // refused although the file is intact.
    QImageReader::setAllocationLimit(1);
    const QImage image = BSFileCache::cacheImage(url);
    // The limit applies to the whole process and is restored before the first check that could
    // leave the function, so later tests do not inherit it.
    QImageReader::setAllocationLimit(limit);
    QVERIFY(image.isNull());
    // A null image alone must not delete the file; a refusal for size is told apart from bytes
    // that are no image. With the old limit back, the same file loads.
    QVERIFY2(QFile::exists(BSFileCache::filePath(url)), "a large map is no broken file");
    QCOMPARE(BSFileCache::cacheImage(url).size(), QSize(1000, 1000));
}

// PNG bytes are read as PNG without asking the plugins, into the same image;
// any other format is still recognised from its bytes, and damaged PNG bytes
// give no image.
void TestImageDownloader::decodesWhatTheBytesAre_data() {
    QTest::addColumn<QByteArray>("format"); // what the bytes are written as
    QTest::addColumn<bool>("damaged");      // all but the first 40 bytes dropped
    QTest::newRow("png") << QByteArray("PNG") << false;
    QTest::newRow("bmp") << QByteArray("BMP") << false;
    QTest::newRow("jpeg") << QByteArray("JPEG") << false;
    QTest::newRow("damaged png") << QByteArray("PNG") << true;
}
void TestImageDownloader::decodesWhatTheBytesAre() {
    QFETCH(QByteArray, format);
    QFETCH(bool, damaged);
    if (!QImageReader::supportedImageFormats().contains(format.toLower()))
        QSKIP("no reader for this format here");
    QImage source(6, 4, QImage::Format_RGB32);
    source.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(source.save(&buffer, format.constData()));
    if (damaged)
        bytes.truncate(40);
    const QImage image = BSFileCache::decodeImage(bytes);
    if (damaged) {
        QVERIFY(image.isNull());
        return;
    }
    // Only the size is compared with the source, because JPEG does not keep pixels exactly.
    QCOMPARE(image.size(), source.size());
    QCOMPARE(image, QImage::fromData(bytes)); // what guessing the format gives
}

QTEST_MAIN(TestImageDownloader)
#include "tst_imagedownloader.moc"
