// The thumbnail provider as the QML engine drives it: upright copies at most 200 px wide, shown
// tiles first, cancelled requests never decoded, the byte-bounded cache, and files that are no
// photo answered with an error rather than an image.
#include "imaging_fixtures.h"

#include "app/thumbnails/thumbnail_cache.h"
#include "app/thumbnails/thumbnail_placeholder_provider.h"
#include "app/thumbnails/thumbnail_provider.h"
#include "app/thumbnails/thumbnail_queue.h"
#include "app/thumbnails/thumbnail_response.h"

#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QQuickTextureFactory>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>

using namespace snapvane;
using thumbnails::ThumbnailCache;
using thumbnails::ThumbnailPlaceholderProvider;
using thumbnails::ThumbnailProvider;
using thumbnails::ThumbnailQueue;
using thumbnails::ThumbnailResponse;
namespace fixtures = imaging::testing;

namespace {

// Joins index and path with a slash. Percent-encoding turns the path's own slashes into %2F, so
// the separator is the only one: index 3 and /tmp/a.jpg give 3/%2Ftmp%2Fa.jpg.
QString requestId(int index, const QString& path) {
    return QString::number(index) + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(path));
}

// Waits for the response's one finished(); false on time-out.
bool waitFinished(ThumbnailResponse* response, int timeoutMs = 20000) {
    QEventLoop loop;
    bool finished = false;
    // The loop is the context object, so a finished() emitted on a worker thread is queued and
    // handled here, in the waiting thread. A signal emitted before this connection is not seen and
    // the wait runs into its time-out, so call this right after the request.
    QObject::connect(response, &ThumbnailResponse::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // A quit() before exec() has no effect, so the loop is entered only while the flag is still
    // unset.
    if (!finished)
        loop.exec();
    return finished;
}

// Four solid quadrants, so every turn and mirror puts a different colour in each corner.
const QColor quadrantColours[2][2] = {{QColor(220, 30, 30), QColor(30, 200, 40)},
                                      {QColor(30, 60, 220), QColor(240, 240, 240)}};

fixtures::Pixels quadrants(int width, int height) {
    // The first factor is widened before multiplying, so the byte count is computed in
    // std::size_t. The largest picture here, 6000 x 4000, takes 72,000,000 bytes.
    fixtures::Pixels pixels{width, height, 3,
                            std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer division picks the half: with height 1000, y = 499 gives 998 / 1000 = 0 and
            // y = 500 gives 1. The row index comes first, as in the table.
            const QColor& c = quadrantColours[y * 2 / height][x * 2 / width];
            std::uint8_t* p = pixels.at(x, y);
            p[0] = std::uint8_t(c.red());
            p[1] = std::uint8_t(c.green());
            p[2] = std::uint8_t(c.blue());
        }
    return pixels;
}

// Allows 24 steps per channel for JPEG loss and averaging. Two different quadrant colours are at
// least 180 apart in some channel, so a wrong quadrant can't pass as the right one.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
           std::abs(a.blue() - b.blue()) <= 24;
}

} // namespace

// Qt Test runs the private slots in order and feeds each one the rows of the slot with the same
// name plus _data. The tests share one temporary folder, so file names must differ between tests
// and rows unless a file is meant to be replaced; the folder goes with the object.
class TestThumbnailProvider : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void upright_data();
    void upright();
    void notAPhoto_data();
    void notAPhoto();
    void cancelledBeforeStartIsNeverDecoded();
    void shownTilesFirstThenByDistance();
    void cacheAnswersAgainUntilTheFileChanges();
    void cacheStaysWithinItsBudget();
    void tileSharesThePixelsOfTheCache();
    void placeholder_data();
    void placeholder();

  private:
    QString writeJpeg(const QString& name, const fixtures::Pixels& pixels,
                      std::optional<std::uint16_t> orientation = std::nullopt);
    QTemporaryDir dir_;
};

void TestThumbnailProvider::initTestCase() {
    QVERIFY(dir_.isValid());
}

// Writes the pixels as a JPEG into the shared folder and returns its full path. A file of the same
// name is replaced, which cacheAnswersAgainUntilTheFileChanges() relies on.
QString TestThumbnailProvider::writeJpeg(const QString& name, const fixtures::Pixels& pixels,
                                         std::optional<std::uint16_t> orientation) {
    fixtures::JpegOptions options;
    // Without an orientation no EXIF block is added. The flag is true for even orientations and
    // false for odd ones, so the rows 1 to 8 exercise both settings of exifBlock().
    if (orientation)
        options.app1.push_back(fixtures::exifBlock(orientation, *orientation % 2 == 0));
    const QString path = dir_.filePath(name);
    fixtures::writeFile(path.toStdString(), fixtures::encodeJpeg(pixels, options));
    return path;
}

void TestThumbnailProvider::upright_data() {
    QTest::addColumn<int>("storedWidth");
    QTest::addColumn<int>("storedHeight");
    QTest::addColumn<int>("orientation"); // 0: no EXIF at all
    QTest::addColumn<QSize>("expected");

    // 1600 x 1000 is decoded at an eighth or a quarter of its size, then averaged to 200 wide.
    QTest::newRow("no EXIF") << 1600 << 1000 << 0 << QSize(200, 125);
    // Orientations 5 to 8 swap the sides: 1600 x 1000 becomes 1000 x 1600 upright, and 200 wide
    // makes it 320 high. Orientations 1 to 4 keep the sides, giving 1000 * 200 / 1600 = 125.
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("orientation %d", orientation)
            << 1600 << 1000 << orientation
            << (orientation >= 5 ? QSize(200, 320) : QSize(200, 125));
    // EXIF defines 1 to 8, so 9 must neither turn the picture nor fail the request.
    QTest::newRow("unknown orientation 9 as stored") << 1600 << 1000 << 9 << QSize(200, 125);
    // Never larger than the file: narrower photos keep their size, turned or not.
    QTest::newRow("small, orientation 1") << 160 << 96 << 1 << QSize(160, 96);
    // The width limit applies after turning: 96 x 160 upright is already below 200 wide and is not
    // scaled.
    QTest::newRow("small, orientation 6") << 160 << 96 << 6 << QSize(96, 160);
    // The stored height of 208 becomes the upright width, just over the limit. The height follows
    // as 1000 * 200 / 208 = 961.5, rounded to 962.
    QTest::newRow("upright width 208, orientation 8") << 1000 << 208 << 8 << QSize(200, 962);
    QTest::newRow("camera size, orientation 6") << 6000 << 4000 << 6 << QSize(200, 300);
}

void TestThumbnailProvider::upright() {
    QFETCH(int, storedWidth);
    QFETCH(int, storedHeight);
    QFETCH(int, orientation);
    QFETCH(QSize, expected);
    // The row's name goes into the file name, so no row reads another row's photo. Orientation 0
    // becomes nullopt, which leaves the EXIF block out.
    const QString path = writeJpeg(
        QStringLiteral("%1.jpg").arg(QTest::currentDataTag()), quadrants(storedWidth, storedHeight),
        orientation ? std::optional<std::uint16_t>(orientation) : std::nullopt);

    ThumbnailProvider provider;
    // The provider returns the base class of Qt Quick; the cast gives access to image() and
    // errorString(). In an application the engine disposes of the response, here the unique_ptr
    // does.
    std::unique_ptr<ThumbnailResponse> response(static_cast<ThumbnailResponse*>(
        provider.requestImageResponse(requestId(0, path), QSize())));
    QVERIFY(waitFinished(response.get()));
    QVERIFY2(response->errorString().isEmpty(), qPrintable(response->errorString()));
    const QImage image = response->image();
    QCOMPARE(image.size(), expected);
    QVERIFY(image.width() <= ThumbnailQueue::maximumWidth);

    // Samples the middle of each upright quadrant, far from the borders where scaling mixes
    // neighbouring colours.
    for (const double v : {0.25, 0.75})
        for (const double u : {0.25, 0.75}) {
            // Maps the upright point back to its place in the stored picture. For orientation 6
            // the upright top right, u = 0.75 and v = 0.25, comes from the stored top left, so red
            // is expected there.
            const auto [x, y] = fixtures::storedPoint(orientation, u, v);
            const QColor want = quadrantColours[y < 0.5 ? 0 : 1][x < 0.5 ? 0 : 1];
            const QColor got = image.pixelColor(int(u * image.width()), int(v * image.height()));
            QVERIFY2(near(got, want), qPrintable(QStringLiteral("at %1,%2: %3, expected %4")
                                                     .arg(u)
                                                     .arg(v)
                                                     .arg(got.name(), want.name())));
        }
}

void TestThumbnailProvider::notAPhoto_data() {
    QTest::addColumn<QByteArray>("content"); // empty with "missing": no file at all
    QTest::addColumn<bool>("missing");

    const auto jpeg = fixtures::encodeJpeg(fixtures::photoPixels(640, 480));
    const QByteArray whole(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
    QByteArray scrambled = whole;
    // Overwrites every seventh byte of the middle third. 0xFF introduces a marker in JPEG data, so
    // the compressed stream breaks midway while the header and the end of the file stay whole.
    for (qsizetype i = scrambled.size() / 3; i < scrambled.size() * 2 / 3; i += 7)
        scrambled[i] = char(0xFF);

    QTest::newRow("text named .jpg") << QByteArray("these are my notes\n") << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("JPEG cut in half") << whole.left(whole.size() / 2) << false;
    QTest::newRow("JPEG header only") << whole.left(600) << false;
    QTest::newRow("JPEG with scrambled data") << scrambled << false;
    // The length is given because the literal contains zero bytes, at which QByteArray would
    // otherwise stop. The 16 bytes are the 8-byte signature, a 4-byte chunk length and the chunk
    // name, with no header data after them.
    QTest::newRow("PNG cut short") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << false;
    QTest::newRow("file gone") << QByteArray() << true;
}

void TestThumbnailProvider::notAPhoto() {
    QFETCH(QByteArray, content);
    QFETCH(bool, missing);
    const QString path =
        dir_.filePath(QStringLiteral("broken %1.jpg").arg(QTest::currentDataTag()));
    if (!missing) {
        // The file is closed at the end of this block, so its bytes are written out before the
        // provider opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    ThumbnailProvider provider;
    std::unique_ptr<ThumbnailResponse> response(static_cast<ThumbnailResponse*>(
        provider.requestImageResponse(requestId(3, path), QSize())));
    QVERIFY(waitFinished(response.get()));
    QVERIFY(response->image().isNull());
    // The engine turns a non-empty error into Image.Error, which the grid shows as such.
    QVERIFY(!response->errorString().isEmpty());
    // The request carried the path percent-encoded, and these names contain blanks. Finding the
    // plain path in the message shows that it was decoded before it was reported.
    QVERIFY(response->errorString().contains(path));
}

void TestThumbnailProvider::cancelledBeforeStartIsNeverDecoded() {
    const QString path =
        writeJpeg(QStringLiteral("cancelled.jpg"), fixtures::photoPixels(800, 600));
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore hold;
    // With a single worker blocked, the request below has to wait in the queue, so cancel()
    // reliably comes before its decoding could start.
    pool.start([&hold] { hold.acquire(); }); // the one worker is busy until released
    auto queue = std::make_shared<ThumbnailQueue>(ThumbnailQueue::defaultCacheBytes, &pool);
    ThumbnailProvider provider(queue);

    std::unique_ptr<ThumbnailResponse> response(static_cast<ThumbnailResponse*>(
        provider.requestImageResponse(requestId(0, path), QSize())));
    // The direct connection counts in whichever thread emits, without an event loop, hence the
    // atomic. That lets the test check the count as soon as cancel() returns.
    std::atomic<int> finished{0};
    QObject::connect(
        response.get(), &ThumbnailResponse::finished, response.get(), [&finished] { ++finished; },
        Qt::DirectConnection);
    response->cancel();
    // The engine cleans a response up on finished(), so a cancelled one still reports it once.
    QCOMPARE(finished.load(), 1);

    // Lets the worker run past the cancelled request, then delivers queued events, so a late
    // decode or a second finished() would show in the counts below.
    hold.release();
    QVERIFY(pool.waitForDone(20000));
    QCoreApplication::processEvents();
    QCOMPARE(queue->decodeCount(), 0);
    QCOMPARE(finished.load(), 1);
    QVERIFY(response->image().isNull());
    QCOMPARE(queue->cache().usedBytes(), 0);

    // The queue still works for the next request.
    std::unique_ptr<ThumbnailResponse> next(static_cast<ThumbnailResponse*>(
        provider.requestImageResponse(requestId(1, path), QSize())));
    QVERIFY(waitFinished(next.get()));
    // 800 x 600 at 200 wide is 150 high. The count of 1 then belongs to this request alone, as the
    // cancelled one added nothing.
    QCOMPARE(next->image().size(), QSize(200, 150));
    QCOMPARE(queue->decodeCount(), 1);
}

void TestThumbnailProvider::shownTilesFirstThenByDistance() {
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore hold;
    // The worker stays blocked until all 30 requests are queued and the visible range is set;
    // otherwise it would start on tile 29, the first one asked for.
    pool.start([&hold] { hold.acquire(); });
    auto queue = std::make_shared<ThumbnailQueue>(ThumbnailQueue::defaultCacheBytes, &pool);
    ThumbnailProvider provider(queue);

    // The order is noted at the moment of emission, in the emitting thread, because queued
    // delivery could hide the order of the work. The mutex guards the list against appends from
    // different threads.
    QMutex mutex;
    QList<int> order;
    std::vector<std::unique_ptr<ThumbnailResponse>> responses;
    // The engine's loader thread asks for the newest request first: the last tile comes first.
    for (int index = 29; index >= 0; --index) {
        const QString path = writeJpeg(QStringLiteral("tile%1.jpg").arg(index),
                                       fixtures::noisePixels(40, 30, 3, std::uint32_t(index)));
        responses.emplace_back(static_cast<ThumbnailResponse*>(
            provider.requestImageResponse(requestId(index, path), QSize())));
        QObject::connect(
            responses.back().get(), &ThumbnailResponse::finished, responses.back().get(),
            [&, index] {
                QMutexLocker lock(&mutex);
                order << index;
            },
            Qt::DirectConnection);
    }
    // Set after the requests were queued, so the range has to affect tiles that are already
    // waiting and not just later ones.
    queue->setVisibleTiles(12, 23); // rows 2 and 3 of six tiles each
    hold.release();
    QVERIFY(pool.waitForDone(20000));
    // Keeps processing events while it polls, so a finished() that passes through this thread's
    // event loop is still counted.
    QTRY_COMPARE(order.size(), 30);

    // The visible tiles come in ascending order, then the rest by distance from the range: 11 and
    // 24 are both one away, and the lower index wins the tie. After 6 and 29, both six away, no
    // tile is left above, so 5 down to 0 follow.
    const QList<int> expected{12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 11, 24, 10,
                              25, 9,  26, 8,  27, 7,  28, 6,  29, 5,  4,  3,  2,  1,  0};
    QCOMPARE(order, expected);
}

void TestThumbnailProvider::cacheAnswersAgainUntilTheFileChanges() {
    const QString path = writeJpeg(QStringLiteral("again.jpg"), fixtures::photoPixels(900, 600));
    auto queue = std::make_shared<ThumbnailQueue>();
    ThumbnailProvider provider(queue);

    std::unique_ptr<ThumbnailResponse> first(static_cast<ThumbnailResponse*>(
        provider.requestImageResponse(requestId(0, path), QSize())));
    QVERIFY(waitFinished(first.get()));
    QCOMPARE(queue->decodeCount(), 1);

    // Scrolled back: the same picture without decoding again.
    std::unique_ptr<ThumbnailResponse> again(static_cast<ThumbnailResponse*>(
        provider.requestImageResponse(requestId(0, path), QSize())));
    QVERIFY(waitFinished(again.get()));
    // The count stays at 1 although a second response was served, so the picture came from the
    // cache.
    QCOMPARE(queue->decodeCount(), 1);
    QCOMPARE(again->image(), first->image());

    // Replaced by another photo under the same name (a camera writing into a watched folder).
    writeJpeg(QStringLiteral("again.jpg"), quadrants(600, 900));
    std::unique_ptr<ThumbnailResponse> replaced(static_cast<ThumbnailResponse*>(
        provider.requestImageResponse(requestId(0, path), QSize())));
    QVERIFY(waitFinished(replaced.get()));
    QCOMPARE(queue->decodeCount(), 2);
    // The request id is unchanged, so the file itself must reveal the change. 600 x 900 gives 200
    // x 300, while a stale thumbnail of the 900 x 600 photo would be 133 high.
    QCOMPARE(replaced->image().size(), QSize(200, 300));
}

void TestThumbnailProvider::cacheStaysWithinItsBudget() {
    // 200 x 150 RGB thumbnails take 90,000 bytes each: room for three.
    const qsizetype budget = 3 * 200 * 150 * 3;
    auto queue = std::make_shared<ThumbnailQueue>(budget);
    ThumbnailProvider provider(queue);
    QStringList paths;
    // Each response is awaited before the next request, so the thumbnails enter the cache in index
    // order and which ones are oldest is certain.
    for (int i = 0; i < 8; ++i) {
        paths << writeJpeg(QStringLiteral("budget%1.jpg").arg(i),
                           fixtures::noisePixels(400, 300, 3, std::uint32_t(100 + i)));
        std::unique_ptr<ThumbnailResponse> response(static_cast<ThumbnailResponse*>(
            provider.requestImageResponse(requestId(i, paths.last()), QSize())));
        QVERIFY(waitFinished(response.get()));
        QCOMPARE(response->image().size(), QSize(200, 150));
        // Checked after every addition: the fourth thumbnail would bring the total to 360,000
        // bytes against a budget of 270,000, so from then on one has to leave for each that
        // enters.
        QVERIFY(queue->cache().usedBytes() <= budget);
    }
    // Equality also rules out evicting too much: exactly three thumbnails of 90,000 bytes remain.
    QCOMPARE(queue->cache().usedBytes(), budget);
    QCOMPARE(queue->decodeCount(), 8);

    // The most recent ones are kept, the oldest went.
    std::unique_ptr<ThumbnailResponse> recent(static_cast<ThumbnailResponse*>(
        provider.requestImageResponse(requestId(7, paths.last()), QSize())));
    QVERIFY(waitFinished(recent.get()));
    // Still 8, so tile 7 was answered from the cache. Tile 0 below raises the count to 9 because
    // it has to be decoded again.
    QCOMPARE(queue->decodeCount(), 8);
    std::unique_ptr<ThumbnailResponse> oldest(static_cast<ThumbnailResponse*>(
        provider.requestImageResponse(requestId(0, paths.first()), QSize())));
    QVERIFY(waitFinished(oldest.get()));
    QCOMPARE(queue->decodeCount(), 9);
}

void TestThumbnailProvider::tileSharesThePixelsOfTheCache() {
    const QString path = writeJpeg(QStringLiteral("shared.jpg"), fixtures::photoPixels(800, 600));
    auto queue = std::make_shared<ThumbnailQueue>();
    ThumbnailProvider provider(queue);
    for (int pass = 0; pass < 2; ++pass) { // decoded, then answered from the cache
        std::unique_ptr<ThumbnailResponse> response(static_cast<ThumbnailResponse*>(
            provider.requestImageResponse(requestId(0, path), QSize())));
        QVERIFY(waitFinished(response.get()));
        // The caller owns the factory that textureFactory() returns, so it is released at the end
        // of each pass.
        std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
        QVERIFY(factory);
        // A tile kept on screen costs no pixels beyond the cached ones: the same packed RGB
        // bytes, not a 32-bit copy of them.
        const QImage cached = queue->cache().find(ThumbnailCache::keyFor(path));
        QCOMPARE(factory->textureSize(), QSize(200, 150));
        // 90,000 bytes, against 120,000 at 32 bits per pixel. A row of 200 RGB pixels takes 600
        // bytes, a multiple of four, so QImage adds no padding that would alter the sum.
        QCOMPARE(factory->textureByteCount(), 200 * 150 * 3);
        // Compares addresses, not contents: equal pointers mean one shared buffer. constBits() is
        // needed for this, as bits() would detach a shared image and copy it.
        QCOMPARE(factory->image().constBits(), cached.constBits());
    }
    QCOMPARE(queue->decodeCount(), 1);

    // A file that is no photo has no texture at all, which the engine shows as an error.
    const QString broken = dir_.filePath(QStringLiteral("shared broken.jpg"));
    fixtures::writeFile(broken.toStdString(), std::vector<std::uint8_t>{'n', 'o'});
    std::unique_ptr<ThumbnailResponse> failed(static_cast<ThumbnailResponse*>(
        provider.requestImageResponse(requestId(1, broken), QSize())));
    QVERIFY(waitFinished(failed.get()));
    QVERIFY(!failed->textureFactory());
}

void TestThumbnailProvider::placeholder_data() {
    QTest::addColumn<QString>("file"); // "preview", "plain", "text" or "missing"
    QTest::addColumn<bool>("photoCachedFirst");
    QTest::addColumn<QSize>("expected"); // invalid: no image

    // The preview's own proportions and the photo's orientation 6: upright 100 x 150.
    QTest::newRow("camera preview") << "preview" << false << QSize(100, 150);
    // Once the photo's own thumbnail is cached a preview has no use, so no image is expected
    // although the file contains one.
    QTest::newRow("photo's thumbnail already cached") << "preview" << true << QSize();
    QTest::newRow("no preview") << "plain" << false << QSize();
    QTest::newRow("not a photo") << "text" << false << QSize();
    QTest::newRow("file gone") << "missing" << false << QSize();
}

void TestThumbnailProvider::placeholder() {
    QFETCH(QString, file);
    QFETCH(bool, photoCachedFirst);
    QFETCH(QSize, expected);
    const QString path =
        dir_.filePath(QStringLiteral("placeholder %1.jpg").arg(QTest::currentDataTag()));
    if (file == QLatin1String("preview")) {
        fixtures::JpegOptions options;
        // The preview shows the coloured quadrants and the photo around it does not, so the colour
        // check below can tell which of the two was decoded. Stored as 150 x 100, it stands 100 x
        // 150 after orientation 6.
        options.app1.push_back(fixtures::exifBlockWithPreview(
            6, false, {fixtures::encodeJpeg(quadrants(150, 100)), {}, {}, {}, false}));
        fixtures::writeFile(path.toStdString(),
                            fixtures::encodeJpeg(fixtures::photoPixels(900, 600), options));
    } else if (file == QLatin1String("plain")) {
        // writeJpeg() adds the folder itself, so it gets the bare file name. This file has an
        // orientation but no preview. For "missing" no branch applies and nothing is written.
        writeJpeg(QFileInfo(path).fileName(), fixtures::photoPixels(900, 600), 6);
    } else if (file == QLatin1String("text")) {
        fixtures::writeFile(path.toStdString(), std::vector<std::uint8_t>{'n', 'o'});
    }

    // The placeholder provider is handed the photos' queue but counts its decodes in a queue of
    // its own, which lets the end of the test check the two separately.
    auto photos = std::make_shared<ThumbnailQueue>();
    ThumbnailProvider photoProvider(photos);
    ThumbnailPlaceholderProvider provider(photos);
    // Waiting here puts the thumbnail into the cache before the placeholder is requested. The
    // response may go at the end of the block, since the cache belongs to the queue.
    if (photoCachedFirst) {
        std::unique_ptr<ThumbnailResponse> photo(static_cast<ThumbnailResponse*>(
            photoProvider.requestImageResponse(requestId(0, path), QSize())));
        QVERIFY(waitFinished(photo.get()));
        QVERIFY(!photo->image().isNull());
    }

    std::unique_ptr<ThumbnailResponse> response(static_cast<ThumbnailResponse*>(
        provider.requestImageResponse(requestId(0, path), QSize())));
    QVERIFY(waitFinished(response.get()));
    // Never an error: the photo's own thumbnail is what reports a file that is no photo.
    QCOMPARE(response->errorString(), QString());
    const QImage image = response->image();
    // A null QImage reports 0 x 0, while QSize() is -1 x -1, so the null case is mapped to the
    // invalid size that the rows use.
    QCOMPARE(image.isNull() ? QSize() : image.size(), expected);
    if (expected.isValid()) {
        // Upright: the stored top left quadrant is the upright top right one after turning 6.
        const QColor topRight = image.pixelColor(image.width() * 3 / 4, image.height() / 4);
        QVERIFY2(near(topRight, quadrantColours[0][0]), qPrintable(topRight.name()));
    }
    // Neither the placeholder's work nor a second decode of the photo for a cached thumbnail.
    QCOMPARE(provider.queue().decodeCount(), photoCachedFirst ? 0 : 1);
    // The placeholder's own count is 1 even for the text and missing files, as a failed attempt
    // counts too. The photo queue stays at 0 unless the row filled it first.
    QCOMPARE(photos->decodeCount(), photoCachedFirst ? 1 : 0);
}

QTEST_MAIN(TestThumbnailProvider)
#include "tst_thumbnail_provider.moc"
