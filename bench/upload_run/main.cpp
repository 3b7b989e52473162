// Upload run benchmark. Drives the upload screen's view model exactly as snapvane-cli upload does,
// against a local dev service, over camera-sized photos generated once into a cache folder.
// Figures, each against a reference measured in this same process:
//   run wall time / sum of the pure preparation times of the same photos (goal <= 1.15)
//   longest gap of a 5 ms timer on the UI thread during the run (goal <= 50 ms), beside the
//   longest single preparation, which is what the gap would be with preparation on that thread
// Usage: bench_upload_run [COUNT] [CACHE_DIR]   (COUNT defaults to 100; run inside a session with
// a keyring, see run.sh)
#include "dev_service_process.h"

#include "app/screens/event_item.h"
#include "app/screens/upload_view_model.h"
#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"
#include "app/service/network_manager.h"
#include "app/settings/cache_manager.h"
#include "app/upload/folder_picker.h"
#include "app/upload/photo_preparation.h"

#include "camera_photos.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace snapvane;
using Clock = std::chrono::steady_clock;

namespace {

FILE* results = stderr;

void report(const char* format, auto... values) {
    std::fprintf(results, format, values...);
    std::fflush(results);
}

class GivenFolder final : public upload::FolderPicker {
  public:
    explicit GivenFolder(QString folder) : folder_(std::move(folder)) {}
    std::optional<QString> pickFolder(const QString&) override { return folder_; }

  private:
    QString folder_;
};

struct Preparation {
    double total = 0;
    double longest = 0;
};

Preparation measurePreparation(const std::vector<fs::path>& photos) {
    Preparation result;
    for (const fs::path& photo : photos) {
        const auto start = Clock::now();
        const auto bytes = upload::preparePhoto(photo);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!bytes)
            throw std::runtime_error("not an image: " + photo.string());
        result.total += seconds;
        result.longest = std::max(result.longest, seconds);
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Snapvane"));
    QCoreApplication::setApplicationName(QStringLiteral("snapvane"));
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const fs::path cache =
        argc > 2 ? fs::path(argv[2]) : fs::path(SNAPVANE_BUILD_DIR) / "bench-cache" / "upload_run";

    // The run writes each raw service answer to stdout; the figures go to the original stdout.
    const int saved = ::dup(STDOUT_FILENO);
    results = ::fdopen(saved, "w");
    if (!results || !std::freopen("/dev/null", "w", stdout)) {
        std::fprintf(stderr, "cannot redirect stdout\n");
        return 1;
    }

    try {
        const std::vector<fs::path> photos = benchsupport::ensureCameraPhotos(
            cache, count, [](const std::string& line) { report("%s\n", line.c_str()); });
        std::uintmax_t bytes = 0;
        for (const fs::path& photo : photos)
            bytes += fs::file_size(photo);
        report("photos: %d in %s, %.1f MB\n", count, cache.c_str(), bytes / 1e6);

        testsupport::DevServiceProcess service;
        if (!service.isReady()) {
            report("dev service did not start: %s\n", qPrintable(service.errorText()));
            return 1;
        }
        const QString token = service.loginDemo();
        service::blockingWait(settings::CacheManager::instance().saveToken(token));
        service::NetworkManager::install(std::make_unique<service::NetworkManager>(
            service::NetworkManager::Options::withOverrides(service.serviceBaseUrl().toString(),
                                                            service.caFile())));
        const auto events = service::blockingWait(service::EventService::instance().getEvents());
        if (events.empty()) {
            report("the demo account has no events\n");
            return 1;
        }

        // Reference before and after the run, so that drift in the machine's load hits both.
        const Preparation before = measurePreparation(photos);
        report("preparation alone (first pass): %.2f s\n", before.total);

        screens::EventItem item(std::make_shared<const service::EventModel>(events.front()));
        screens::UploadViewModel model;
        model.setEvent(&item);
        model.setFolderPicker(
            std::make_shared<GivenFolder>(QString::fromStdString(cache.string())));
        model.chooseFolder();

        QElapsedTimer sinceTick;
        qint64 longestGapNs = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        // Where the run's time goes beyond preparation: from showing a name (request about to
        // go out) to the count moving (answer in, work file deleted).
        Clock::time_point requestStart;
        double inRequests = 0;
        QObject::connect(&model, &screens::UploadViewModel::currentFileNameChanged,
                         [&] { requestStart = Clock::now(); });
        QObject::connect(&model, &screens::UploadViewModel::uploadsLeftChanged, [&] {
            inRequests += std::chrono::duration<double>(Clock::now() - requestStart).count();
        });
        QEventLoop loop;
        bool finished = false;
        QObject::connect(&model, &screens::UploadViewModel::runFinished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        const int storedBefore =
            int(service.eventInfo(events.front().EtkinlikId)["photos"].toArray().size());
        probe.start(5);
        sinceTick.start();
        const auto start = Clock::now();
        model.startUpload();
        if (!finished)
            loop.exec();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        probe.stop();
        const int stored =
            int(service.eventInfo(events.front().EtkinlikId)["photos"].toArray().size()) -
            storedBefore;
        if (!model.runError().isEmpty() || stored != count) {
            report("the run failed: %s (%d of %d stored)\n", qPrintable(model.runError()), stored,
                   count);
            return 1;
        }

        const Preparation after = measurePreparation(photos);
        report("preparation alone (second pass): %.2f s\n", after.total);
        const double reference = (before.total + after.total) / 2;
        const double longestPreparation = std::max(before.longest, after.longest);
        report("upload run: %d photos, %.2f s wall, %d stored\n", count, wall, stored);
        report("of the run: %.2f s in requests (send, answer, delete), %.2f s in decoding, "
               "preparing and writing the work files\n",
               inRequests, wall - inRequests);
        report("run/preparation ratio: %.3f (wall %.2f s / preparation %.2f s; goal <= 1.15)\n",
               wall / reference, wall, reference);
        report("ui stall: longest 5 ms timer gap %.1f ms (goal <= 50 ms); longest single "
               "preparation %.1f ms; ratio %.3f\n",
               longestGapNs / 1e6, longestPreparation * 1e3,
               longestGapNs / 1e9 / longestPreparation);
        return (wall / reference <= 1.15 && longestGapNs <= 50'000'000) ? 0 : 3;
    } catch (const std::exception& error) {
        report("failed: %s\n", error.what());
        return 1;
    }
}
