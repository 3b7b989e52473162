// The upload page's thumbnail grid in a window of its own: a photo shows itself (its camera's
// preview until then), while a listed file that is not a photo, or a damaged one, shows the
// "not a photo" tile with its file name.
#include "given_folder.h"
#include "screen_window.h"

#include "imaging_fixtures.h"

#include "app/i18n/localization.h"
#include "app/i18n/translation_table.h"
#include "app/screens/event_item.h"
#include "app/screens/upload_view_model.h"
#include "app/thumbnails/thumbnail_placeholder_provider.h"
#include "app/thumbnails/thumbnail_provider.h"
#include "app/thumbnails/thumbnail_queue.h"

#include <QColor>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace snapvane;
namespace fixtures = imaging::testing;

namespace {

// Walks the visual children depth first, so a parent lands in the list before its own descendants.
// The starting item itself is not tested. A match does not stop the descent, so nested items of
// the same name are found too.
void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& found) {
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name)
            found << child;
        collect(child, name, found);
    }
}

// Gives null when nothing below the item bears the name, which the waiting loops rely on while the
// grid is still building its tiles.
QQuickItem* firstNamed(QQuickItem* item, const QString& name) {
    QList<QQuickItem*> found;
    collect(item, name, found);
    return found.isEmpty() ? nullptr : found.first();
}

// The tests compare these with the plain int read from an image's "status" property, so the order
// must stay Qt's: Null 0, Ready 1, Loading 2, Error 3.
enum ImageStatus { Null, Ready, Loading, Error }; // QQuickImageBase::Status

// Fills an interleaved buffer of three bytes per pixel, red first, with no padding between rows. A
// 640 x 480 picture takes 640 * 480 * 3 = 921600 bytes.
fixtures::Pixels solid(int width, int height, QColor colour) {
    fixtures::Pixels pixels{width, height, 3,
                            std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (std::size_t i = 0; i < pixels.data.size(); i += 3) {
        pixels.data[i] = std::uint8_t(colour.red());
        pixels.data[i + 1] = std::uint8_t(colour.green());
        pixels.data[i + 2] = std::uint8_t(colour.blue());
    }
    return pixels;
}

// JPEG is lossy, so a drawn colour is compared with a margin of 12 on each channel. Against (210,
// 40, 30), a pixel of (200, 50, 35) passes, while a red of 197 is 13 off and fails.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
           std::abs(a.blue() - b.blue()) <= 12;
}

} // namespace

class TestThumbnailGrid : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void notAPhotoTile_data();
    void notAPhotoTile();
    void photoTileShowsItsColour_data();
    void photoTileShowsItsColour();
    void previewShownUntilThePhotoIsDecoded();
    void arrivingPhotoLeavesTheGridWhereItWas();

  private:
    // The upload page in a window of its own, in a language, with a folder listed.
    struct Page {
        // Declared before the window because members are destroyed in reverse order: the window,
        // built from this localization, has to go first.
        std::unique_ptr<i18n::Localization> localization;
        std::unique_ptr<ScreenWindow> window;
        // This pointer and the grid's are found inside the window and are not owned here. They are
        // of no use once the window is gone.
        screens::UploadViewModel* viewModel = nullptr;
        QQuickItem* grid = nullptr;
    };
    // Opens the page on the test's event and lists `folder`, its thumbnails from `queue` when one
    // is given. Fails the calling test on the way.
    void openPage(Page& page, const std::string& language, const QString& folder,
                  const std::shared_ptr<thumbnails::ThumbnailQueue>& queue = {});

    QTemporaryDir folder_;
    std::unique_ptr<screens::EventItem> event_;
};

// The QVERIFY macros return from this function alone, not from the test that called it. Each
// caller therefore asks QTest::currentTestFailed() right afterwards and leaves, or it would go on
// with a null view model or grid. The result comes back through `page` because those macros need a
// void function.
void TestThumbnailGrid::openPage(Page& page, const std::string& language, const QString& folder,
                                 const std::shared_ptr<thumbnails::ThumbnailQueue>& queue) {
    page.localization = std::make_unique<i18n::Localization>(i18n::Language{language, "", ""},
                                                             *i18n::loadLanguageTexts(language));
    i18n::Localization::setCurrent(page.localization.get());
    page.window = std::make_unique<ScreenWindow>(*page.localization);
    ScreenWindow& window = *page.window;
    QVERIFY2(window.isReady(), qPrintable(window.errorText()));
    // The providers are swapped before the page is loaded, so that its very first image requests
    // already reach the given queue. Both get the same queue, so preview and photo come from one
    // source. The engine takes ownership of the providers passed to it.
    if (queue) {
        QQmlEngine* engine = window.view().engine();
        engine->removeImageProvider(QStringLiteral("thumbnail"));
        engine->addImageProvider(QStringLiteral("thumbnail"),
                                 new thumbnails::ThumbnailProvider(queue));
        engine->removeImageProvider(QStringLiteral("thumbnailplaceholder"));
        engine->addImageProvider(QStringLiteral("thumbnailplaceholder"),
                                 new thumbnails::ThumbnailPlaceholderProvider(queue));
    }
    // The page gets a bare QObject pointer while event_ keeps the ownership, so the event has to
    // outlive every page opened on it.
    window.replacePage(QStringLiteral("qrc:/snapvane/Snapvane/UploadView.qml"),
                       {{QStringLiteral("event"), QVariant::fromValue<QObject*>(event_.get())}});
    page.viewModel = window.find<screens::UploadViewModel>(QStringLiteral("uploadViewModel"));
    QVERIFY(page.viewModel);
    // The picker has to be in place before chooseFolder() is called, so that the folder comes from
    // the test.
    page.viewModel->setFolderPicker(std::make_shared<GivenFolder>(folder));
    page.viewModel->chooseFolder();
    page.grid = window.find(QStringLiteral("thumbnailGrid"));
    QVERIFY(page.grid);
}

void TestThumbnailGrid::initTestCase() {
    QVERIFY(folder_.isValid());
    service::EventModel event;
    event.EtkinlikId = 7;
    event.EtkinlikBaslik = "Grid test";
    event_ = std::make_unique<screens::EventItem>(
        std::make_shared<const service::EventModel>(std::move(event)));

    // The 900 x 600 size matters later: notAPhotoTile() expects the thumbnail's size to be derived
    // from it.
    const auto jpeg = fixtures::encodeJpeg(fixtures::photoPixels(900, 600));
    fixtures::writeFile(folder_.filePath(QStringLiteral("a photo.jpg")).toStdString(), jpeg);
    // The first half of the good photo's bytes: it begins as a proper JPEG and then breaks off, so
    // the damage shows only on decoding.
    fixtures::writeFile(folder_.filePath(QStringLiteral("cut short.jpg")).toStdString(),
                        std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
    // Six bytes of plain text under a photo's extension in capitals. It has to be listed by its
    // name and then fail as an image.
    fixtures::writeFile(folder_.filePath(QStringLiteral("notes.JPG")).toStdString(),
                        std::vector<std::uint8_t>{'n', 'o', 't', 'e', 's', '\n'});
}

// Each localization belongs to a test's Page and ends with it, so none is left as the current one
// when the program finishes.
void TestThumbnailGrid::cleanupTestCase() {
    i18n::Localization::setCurrent(nullptr);
}

void TestThumbnailGrid::notAPhotoTile_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("caption");
    QTest::newRow("English") << "en"
                             << "Not a photo";
    QTest::newRow("Turkish") << "tr"
                             << "Fotoğraf değil";
}

// Lets all three images settle, then climbs from each to its tile and checks the tile against the
// file's name, so the order of the tiles does not matter.
void TestThumbnailGrid::notAPhotoTile() {
    QFETCH(QString, language);
    QFETCH(QString, caption);
    Page page;
    openPage(page, language.toStdString(), folder_.path());
    if (QTest::currentTestFailed())
        return;
    screens::UploadViewModel* viewModel = page.viewModel;
    // The two files that are no usable photos count as well: listing does not weed them out.
    QCOMPARE(viewModel->photoModel()->count(), 3);

    QList<QQuickItem*> images;
    // The images are collected afresh on each try, since tiles appear while the event loop runs.
    // Settled means Ready or Error; Null and Loading keep the wait going.
    QVERIFY(QTest::qWaitFor(
        [&] {
            images.clear();
            collect(page.grid, QStringLiteral("thumbnailImage"), images);
            if (images.size() != 3)
                return false;
            for (QQuickItem* image : images) {
                const int status = image->property("status").toInt();
                if (status != Ready && status != Error)
                    return false;
            }
            return true;
        },
        20000));

    for (QQuickItem* image : images) {
        QQuickItem* tile = image;
        // The nearest item with a "path" property is the tile. The climb ends with null at the
        // root if there is none, which the next check reports.
        while (tile && !tile->property("path").isValid())
            tile = tile->parentItem();
        QVERIFY(tile);
        const QString name = viewModel->photoFileName(tile->property("path").toString());
        auto* loader = firstNamed(tile, QStringLiteral("notAPhotoTile"));
        QVERIFY(loader);
        if (name == QLatin1String("a photo.jpg")) {
            QCOMPARE(image->property("status").toInt(), int(Ready));
            // The longer side becomes 200 and the shape is kept: 600 * 200 / 900 = 133.3, hence
            // 133.
            QCOMPARE(image->property("sourceSize").toSize(), QSize(200, 133));
            QVERIFY(!loader->property("active").toBool());
            continue;
        }
        QVERIFY2(image->property("status").toInt() == Error, qPrintable(name));
        QVERIFY(loader->property("active").toBool());
        QQuickItem* shown = loader->property("item").value<QQuickItem*>();
        QVERIFY(shown && ScreenWindow::shown(shown));
        QQuickItem* nameLabel = firstNamed(shown, QStringLiteral("notAPhotoName"));
        QVERIFY(nameLabel);
        QCOMPARE(nameLabel->property("text").toString(), name);
        bool captionShown = false;
        QList<QQuickItem*> all;
        // The caption is looked for among the items without an object name, so naming it in the
        // QML would hide it from this search. Items without a "text" property yield an empty
        // string and do not match.
        collect(shown, QString(), all);
        for (QQuickItem* item : all)
            captionShown |= item->property("text").toString() == caption;
        QVERIFY(captionShown);
    }
    page.window->save(QStringLiteral("thumbnail_grid_not_a_photo_%1.png").arg(language));
}

void TestThumbnailGrid::photoTileShowsItsColour_data() {
    // One strong channel each, so a texture whose channels are swapped shows the wrong colour.
    QTest::addColumn<QColor>("colour");
    QTest::newRow("red") << QColor(210, 40, 30);
    QTest::newRow("green") << QColor(30, 190, 60);
    QTest::newRow("blue") << QColor(40, 70, 220);
}

void TestThumbnailGrid::photoTileShowsItsColour() {
    QFETCH(QColor, colour);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    fixtures::writeFile(folder.filePath(QStringLiteral("solid.jpg")).toStdString(),
                        fixtures::encodeJpeg(solid(640, 480, colour)));

    Page page;
    openPage(page, "en", folder.path());
    if (QTest::currentTestFailed())
        return;
    QQuickItem* image = nullptr;
    // firstNamed() gives null until the tile exists, hence the null test before the status is
    // read.
    QVERIFY(QTest::qWaitFor(
        [&] {
            image = firstNamed(page.grid, QStringLiteral("thumbnailImage"));
            return image && image->property("status").toInt() == Ready;
        },
        20000));

    const QPointF centre = image->mapToScene(QPointF(image->width() / 2, image->height() / 2));
    QColor shown;
    // Ready only says that the image is loaded, not that a frame with it has been drawn. Waiting
    // for the background to vanish, rather than for the right colour, lets a wrong colour fail
    // below with its value in the message.
    QVERIFY(QTest::qWaitFor(
        [&] {
            shown = page.window->view().grabWindow().pixelColor(centre.toPoint());
            return shown != QColor(0xF2, 0xF3, 0xF5); // the empty tile's own colour
        },
        5000));
    QVERIFY2(near(shown, colour), qPrintable(shown.name()));
}

// The preview is blue and the photo red, so a single pixel tells which of the two is on screen.
void TestThumbnailGrid::previewShownUntilThePhotoIsDecoded() {
    const QColor photoColour(210, 40, 30), previewColour(40, 70, 220);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    fixtures::JpegOptions options;
    options.app1.push_back(fixtures::exifBlockWithPreview(
        1, true, {fixtures::encodeJpeg(solid(150, 100, previewColour)), {}, {}, {}, false}));
    fixtures::writeFile(folder.filePath(QStringLiteral("previewed.jpg")).toStdString(),
                        fixtures::encodeJpeg(solid(900, 600, photoColour), options));

    // The photo's decoding waits on the one worker of a pool the test holds; the previews come
    // from their own thread meanwhile.
    QThreadPool pool;
    // With one worker, the blocking job started below occupies the whole pool, and decodings given
    // to it queue up behind that job. It must be started before the page asks for thumbnails.
    pool.setMaxThreadCount(1);
    QSemaphore hold;
    pool.start([&hold] { hold.acquire(); });
    auto queue = std::make_shared<thumbnails::ThumbnailQueue>(
        thumbnails::ThumbnailQueue::defaultCacheBytes, &pool);
    bool released = false;
    // Covers the early returns of the checks below: without it the job would sit in acquire() for
    // good and the pool's destructor would wait for it. Declared after the queue, the guard runs
    // before this reference to the queue is dropped.
    const auto release = qScopeGuard([&] { // before the queue waits for its workers
        if (!released)
            hold.release();
    });

    Page page;
    openPage(page, "en", folder.path(), queue);
    if (QTest::currentTestFailed())
        return;

    QQuickItem* image = nullptr;
    QQuickItem* placeholder = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            image = firstNamed(page.grid, QStringLiteral("thumbnailImage"));
            placeholder = firstNamed(page.grid, QStringLiteral("thumbnailPlaceholder"));
            return placeholder && placeholder->property("status").toInt() == Ready;
        },
        20000));
    QCOMPARE(placeholder->property("sourceSize").toSize(), QSize(150, 100));
    // Proves that the preview did not merely win a race: the photo cannot be ready while the
    // worker is held.
    QCOMPARE(image->property("status").toInt(), int(Loading));
    // Worked out once, so that the preview and later the photo are judged at the same pixel.
    const QPoint centre =
        image->mapToScene(QPointF(image->width() / 2, image->height() / 2)).toPoint();
    QColor shown;
    QVERIFY(QTest::qWaitFor(
        [&] {
            shown = page.window->view().grabWindow().pixelColor(centre);
            return near(shown, previewColour);
        },
        5000));

    // The flag is set along with the release, so the guard does not release a second time.
    released = true;
    hold.release();
    QVERIFY(QTest::qWaitFor([&] { return image->property("status").toInt() == Ready; }, 20000));
    QVERIFY(QTest::qWaitFor(
        [&] {
            shown = page.window->view().grabWindow().pixelColor(centre);
            return near(shown, photoColour);
        },
        5000));
    // The preview is let go of once the photo is there.
    QCOMPARE(placeholder->property("status").toInt(), int(Null));
}

namespace {

// A grid view builds items only around its visible part, so null here means that the index has no
// item at the moment, not that it is out of range.
QQuickItem* tileAt(QQuickItem* grid, int index) {
    QQuickItem* tile = nullptr;
    QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile),
                              Q_ARG(int, index));
    return tile;
}

} // namespace

// Keep watching over a big folder scrolled far down: a photo that arrives joins the end of the
// grid, while the view stays where the user left it and the tiles on screen stay the same items.
void TestThumbnailGrid::arrivingPhotoLeavesTheGridWhereItWas() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const auto jpeg = fixtures::encodeJpeg(fixtures::photoPixels(16, 12));
    constexpr int listed = 1000;
    // The numbers are padded to four digits, giving IMG_0000.jpg to IMG_0999.jpg, so the later
    // IMG_9999.jpg also comes last by name.
    for (int i = 0; i < listed; ++i)
        fixtures::writeFile(
            folder.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')))
                .toStdString(),
            jpeg);
    Page page;
    openPage(page, "en", folder.path());
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(page.grid->property("count").toInt(), listed);

    constexpr int shownTile = 700;
    // Puts tile 700 at the top edge, far from both ends of the list, so a view that jumped to the
    // start or the end would be noticed.
    QMetaObject::invokeMethod(page.grid, "positionViewAtIndex", Q_ARG(int, shownTile),
                              Q_ARG(int, 1 /* GridView.Beginning */));
    QTRY_VERIFY(tileAt(page.grid, shownTile));
    const qreal scrolledTo = page.grid->property("contentY").toReal();
    QVERIFY(scrolledTo > 0);
    // A QPointer turns null when its item is destroyed. A tile rebuilt at the same index is
    // thereby told apart from one that was kept.
    QPointer<QQuickItem> tile = tileAt(page.grid, shownTile);

    // Watching is switched on before the new file is written, so the file arrives as a change and
    // not as part of the first listing.
    page.viewModel->session()->setKeepWatching(true);
    QVERIFY(page.viewModel->session()->keepWatching());
    fixtures::writeFile(folder.filePath(QStringLiteral("IMG_9999.jpg")).toStdString(), jpeg);
    QTRY_COMPARE_WITH_TIMEOUT(page.grid->property("count").toInt(), listed + 1, 20000);
    QCOMPARE(page.viewModel->photoModel()->count(), listed + 1);
    QCOMPARE(page.viewModel->photoModel()->paths().last(),
             folder.filePath(QStringLiteral("IMG_9999.jpg")));
    // Give the view a few frames to settle before judging where it stands.
    QTest::qWait(200);
    QCOMPARE(page.grid->property("contentY").toReal(), scrolledTo);
    QVERIFY(tile);
    QCOMPARE(tileAt(page.grid, shownTile), tile.data());
    // Watching ends before the page and the temporary folder are taken down.
    page.viewModel->session()->setKeepWatching(false);
}

QTEST_MAIN(TestThumbnailGrid)
#include "tst_thumbnail_grid.moc"
