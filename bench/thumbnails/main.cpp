// Thumbnail grid benchmark: the real upload page in a 1280 x 720 window, a folder of camera
// photos chosen through the view model, and the moments the grid's tiles reach the screen.
//   bench_thumbnails generate FOLDER COUNT
//       makes COUNT camera-like photos in FOLDER (the upload-run benchmark's generator)
//   bench_thumbnails run new|new-without-previews|reference FOLDER
//       one measured pass with the app's provider, the same without the EXIF previews (what
//       they cost the real thumbnails), or with the previous single-thread one
// A pass prints "name=value" lines (seconds unless named _ms): first_row, all_visible (from the
// folder choice), end_last_row, end_all_visible (from the jump to the end of the grid),
// page_mean and page_max (paging through the whole grid, each page until its tiles are drawn),
// stall_load_ms and stall_scroll_ms (longest gap of a 5 ms timer on the UI thread), and
// decode_floor: the first screen's decoding alone, one photo after another, divided by the cores.
// A tile counts once it shows its thumbnail or its "not a photo" look, in a frame that was
// swapped to the screen. The same four moments with "_placeholder" count a tile once it shows
// the camera's EXIF preview or, failing that, its thumbnail: those are not real thumbnails. The
// reference and the pass without previews have none, so there those figures are the real ones.
// run.sh runs both providers in one session and prints the ratios.
#include "camera_photos.h"
#include "reference_thumbnail_provider.h"

#include "app/i18n/localization.h"
#include "app/i18n/translation_table.h"
#include "app/screens/event_item.h"
#include "app/screens/upload_view_model.h"
#include "app/service/network_manager.h"
#include "app/shell/app_root.h"
#include "app/thumbnails/thumbnail_queue.h"
#include "app/thumbnails/thumbnail_response.h"
#include "given_folder.h"
#include "snapvane/scene_graph_backend.h"
#include "stall_probe.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickAsyncImageProvider>
#include <QQuickItem>
#include <QQuickView>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace snapvane;

namespace {

enum ImageStatus { Null, Ready, Loading, Error }; // QQuickImageBase::Status

// No previews: every tile's placeholder answers with nothing at once, as before they existed.
class NoPlaceholders final : public QQuickAsyncImageProvider {
  public:
    QQuickImageResponse* requestImageResponse(const QString&, const QSize&) override {
        return new thumbnails::ThumbnailResponse(QImage());
    }
};

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Lets the event loop run until done() holds or the time is up; false on time-out.
bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The loop sleeps between events as the app's own does, woken at least this often to look
    // at done(): a loop that polls without sleeping takes a whole core from the decoders.
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // processEvents() alone never runs the deleteLater() of delegates the grid let go of
        // outside an event (the jumps and pages below), so they would pile up for the whole
        // pass; an application's own event loop deletes them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

class GridWatch {
  public:
    GridWatch(QQuickView& view, QQuickItem* grid) : view_(view), grid_(grid) {
        // Checked on the UI thread before each frame is synchronised, stamped when that very
        // frame has been swapped (on the render thread with the threaded render loop).
        QObject::connect(&view_, &QQuickWindow::afterAnimating, &view_, [this] { check(); });
        QObject::connect(
            &view_, &QQuickWindow::frameSwapped, &view_,
            [this] {
                const qint64 now = nowNs();
                for (auto& stamp : swappedAt_) {
                    qint64 unset = -1;
                    if (stamp.pending.load())
                        stamp.at.compare_exchange_strong(unset, now);
                }
            },
            Qt::DirectConnection);
    }

    // Slots 0 and 1 wait for real thumbnails, 2 and 3 for placeholders or real thumbnails.
    static constexpr int watchSlots = 4;

    // Which condition is watched: tiles in [first, last] all settled. A new target forgets
    // the previous stamps.
    void watch(int slot, std::function<std::pair<int, int>()> range) {
        ranges_[slot] = std::move(range);
        swappedAt_[slot].pending = false;
        swappedAt_[slot].at = -1;
        view_.update(); // a frame to check in, even when nothing else changes
    }
    qint64 swappedAt(int slot) const { return swappedAt_[slot].at.load(); }
    void clear() {
        for (int i = 0; i < watchSlots; ++i)
            watch(i, nullptr);
    }

    int columns() const {
        const qreal cell = grid_->property("cellWidth").toReal();
        return cell > 0 ? int(grid_->width() / cell) : 1;
    }
    int count() const { return grid_->property("count").toInt(); }
    // Indices of the tiles the view shows now.
    std::pair<int, int> shown() const {
        const qreal cell = grid_->property("cellHeight").toReal();
        const qreal top =
            grid_->property("contentY").toReal() - grid_->property("originY").toReal();
        const int firstRow = int(top / cell);
        const int lastRow = int((top + grid_->height() - 1) / cell);
        return {firstRow * columns(), std::min(count(), (lastRow + 1) * columns()) - 1};
    }
    bool settled(int first, int last, bool placeholders) const {
        int found = 0;
        QQuickItem* content = grid_->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* tile : content->childItems()) {
            const QVariant index = tile->property("index");
            if (!index.isValid() || index.toInt() < first || index.toInt() > last)
                continue;
            QQuickItem* image = findImage(tile, QStringLiteral("thumbnailImage"));
            if (!image)
                return false;
            const int status = image->property("status").toInt();
            if (status != Ready && status != Error &&
                !(placeholders &&
                  showsPlaceholder(findImage(tile, QStringLiteral("thumbnailPlaceholder")))))
                return false;
            ++found;
        }
        return found == last - first + 1;
    }

  private:
    struct Stamp {
        std::atomic<bool> pending{false};
        std::atomic<qint64> at{-1};
    };

    static QQuickItem* findImage(QQuickItem* item, const QString& name) {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = findImage(child, name))
                return found;
        }
        return nullptr;
    }
    static bool showsPlaceholder(QQuickItem* placeholder) {
        return placeholder && placeholder->property("status").toInt() == Ready &&
               placeholder->property("sourceSize").toSize().width() > 0;
    }

    void check() {
        for (int i = 0; i < watchSlots; ++i) {
            if (!ranges_[i] || swappedAt_[i].pending)
                continue;
            const auto [first, last] = ranges_[i]();
            if (first <= last && settled(first, last, i >= 2))
                swappedAt_[i].pending = true;
        }
    }

    QQuickView& view_;
    QQuickItem* grid_;
    std::function<std::pair<int, int>()> ranges_[watchSlots];
    Stamp swappedAt_[watchSlots];
};

void print(const char* name, double value) {
    std::printf("%s=%.3f\n", name, value);
    std::fflush(stdout);
}

int runPass(const QString& providerName, const QString& folder) {
    i18n::Localization localization(i18n::Language{"en", "", ""}, *i18n::loadLanguageTexts("en"));
    i18n::Localization::setCurrent(&localization);
    service::EventModel event;
    event.EtkinlikId = 1;
    event.EtkinlikBaslik = "Thumbnail benchmark";
    screens::EventItem eventItem(std::make_shared<const service::EventModel>(event));

    // As the app's engine chooses it; run.sh names OpenGL for one pass to show what it costs.
    engine::chooseSceneGraphBackend();
    print("software_renderer", QQuickWindow::sceneGraphBackend() == QLatin1String("software"));
    QQuickView view;
    shell::AppRoot::prepareQmlEngine(*view.engine(), localization);
    if (providerName == QLatin1String("reference")) {
        view.engine()->removeImageProvider(QStringLiteral("thumbnail"));
        view.engine()->addImageProvider(QStringLiteral("thumbnail"),
                                        new ReferenceThumbnailProvider);
    }
    if (providerName == QLatin1String("reference") ||
        providerName == QLatin1String("new-without-previews")) {
        view.engine()->removeImageProvider(QStringLiteral("thumbnailplaceholder"));
        view.engine()->addImageProvider(QStringLiteral("thumbnailplaceholder"), new NoPlaceholders);
    } else if (providerName != QLatin1String("new")) {
        std::fprintf(stderr, "unknown provider %s\n", qPrintable(providerName));
        return 2;
    }
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties(
        {{QStringLiteral("event"), QVariant::fromValue<QObject*>(&eventItem)}});
    view.resize(1280, 720);
    view.setSource(QUrl(QStringLiteral("qrc:/snapvane/Snapvane/UploadView.qml")));
    if (!view.rootObject()) {
        for (const QQmlError& error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    view.show();
    auto* viewModel =
        view.rootObject()->findChild<screens::UploadViewModel*>(QStringLiteral("uploadViewModel"));
    auto* grid = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("thumbnailGrid"));
    if (!viewModel || !grid || !runUntil([&] { return view.isExposed(); }, 10000)) {
        std::fprintf(stderr, "the upload page did not come up\n");
        return 1;
    }
    // The app comes to this page through a login, which has loaded the TLS roots long before
    // a folder is chosen; the folder choice's journal look-up would otherwise pay for it here.
    service::NetworkManager::instance();
    runUntil([] { return false; }, 500); // let the first frames settle
    viewModel->setFolderPicker(std::make_shared<benchsupport::GivenFolder>(folder));

    GridWatch watch(view, grid);
    benchsupport::StallProbe stall;
    stall.start();
    stall.takeLongestMs();
    constexpr int perPageMs = 120000;

    // The folder is chosen: the first row, then every tile of the first screen.
    const qint64 chosen = nowNs();
    viewModel->chooseFolder();
    const auto firstRow = [&] {
        return std::pair(0, std::min(watch.count(), watch.columns()) - 1);
    };
    watch.watch(0, firstRow);
    watch.watch(1, [&] { return watch.shown(); });
    watch.watch(2, firstRow);
    watch.watch(3, [&] { return watch.shown(); });
    if (!runUntil([&] { return watch.swappedAt(1) >= 0 && watch.swappedAt(3) >= 0; }, perPageMs)) {
        std::fprintf(stderr, "the first screen was not drawn\n");
        return 1;
    }
    print("first_row", (watch.swappedAt(0) - chosen) / 1e9);
    print("all_visible", (watch.swappedAt(1) - chosen) / 1e9);
    print("first_row_placeholder", (watch.swappedAt(2) - chosen) / 1e9);
    print("all_visible_placeholder", (watch.swappedAt(3) - chosen) / 1e9);
    print("photos", watch.count());
    const int visibleTiles = watch.shown().second - watch.shown().first + 1;
    print("visible_tiles", visibleTiles);
    print("stall_load_ms", stall.takeLongestMs());

    // The buffer below the first screen is left to fill as a user would, reading the first row.
    runUntil([] { return false; }, 2000);

    // Jump to the end, as a drag of the scroll bar would.
    watch.clear();
    const qint64 jumped = nowNs();
    QMetaObject::invokeMethod(grid, "positionViewAtEnd");
    const auto lastRow = [&] {
        const int columns = watch.columns();
        const int lastRowStart = (watch.count() - 1) / columns * columns;
        return std::pair(lastRowStart, watch.count() - 1);
    };
    watch.watch(0, lastRow);
    watch.watch(1, [&] { return watch.shown(); });
    watch.watch(2, lastRow);
    watch.watch(3, [&] { return watch.shown(); });
    if (!runUntil([&] { return watch.swappedAt(1) >= 0 && watch.swappedAt(3) >= 0; }, perPageMs)) {
        std::fprintf(stderr, "the end of the grid was not drawn\n");
        return 1;
    }
    print("end_last_row", (watch.swappedAt(0) - jumped) / 1e9);
    print("end_all_visible", (watch.swappedAt(1) - jumped) / 1e9);
    print("end_last_row_placeholder", (watch.swappedAt(2) - jumped) / 1e9);
    print("end_all_visible_placeholder", (watch.swappedAt(3) - jumped) / 1e9);

    // Page through the whole grid from the top, each page until it is drawn.
    grid->setProperty("contentY", grid->property("originY"));
    runUntil([] { return false; }, 300);
    double pageTotal = 0, pageMax = 0;
    int pages = 0;
    for (;;) {
        watch.clear();
        const qint64 start = nowNs();
        watch.watch(1, [&] { return watch.shown(); });
        if (!runUntil([&] { return watch.swappedAt(1) >= 0; }, perPageMs)) {
            std::fprintf(stderr, "page %d was not drawn\n", pages + 1);
            return 1;
        }
        const double seconds = (watch.swappedAt(1) - start) / 1e9;
        pageTotal += seconds;
        pageMax = std::max(pageMax, seconds);
        ++pages;
        const qreal top = grid->property("contentY").toReal();
        const qreal end = grid->property("originY").toReal() +
                          grid->property("contentHeight").toReal() - grid->height();
        if (top >= end - 0.5)
            break;
        grid->setProperty("contentY", std::min(end, top + grid->height()));
    }
    print("pages", pages);
    print("page_mean", pageTotal / pages);
    print("page_max", pageMax);
    print("stall_scroll_ms", stall.takeLongestMs());

    // What the first screen costs the decoder alone: its photos one after another on this
    // thread, shared out over every core with nothing else to do. No provider can beat it.
    const QStringList photos = viewModel->photoModel()->paths();
    const int firstScreen = std::min<int>(photos.size(), int(visibleTiles));
    QElapsedTimer decoding;
    decoding.start();
    for (int i = 0; i < firstScreen; ++i) {
        QString error;
        thumbnails::ThumbnailQueue::decode(photos[i], &error);
    }
    print("decode_floor", decoding.nsecsElapsed() / 1e9 / QThread::idealThreadCount());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "generate") {
        benchsupport::ensureCameraPhotos(argv[2], std::atoi(argv[3]), [](const std::string& line) {
            std::fprintf(stderr, "%s\n", line.c_str());
        });
        return 0;
    }
    if (argc == 4 && mode == "run") {
        QGuiApplication app(argc, argv);
        return runPass(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    std::fprintf(stderr, "usage: bench_thumbnails generate FOLDER COUNT\n"
                         "       bench_thumbnails run new|new-without-previews|reference FOLDER\n");
    return 2;
}
