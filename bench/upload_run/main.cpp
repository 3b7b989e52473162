// Upload run benchmark: the upload screen's run against a local dev service, over camera-sized
// photos generated once into a cache folder. Figures, each against references measured in this
// same process:
//   run wall / max(preparation of the same photos on all cores, the requests alone with ready
//   bodies), summed over rounds in which the run and the requests alone take turns going first
//                                                                         goal <= 1.10
//   run wall / the strictly sequential run (each photo prepared only at its turn)
//   peak RSS of the run; RSS at photo COUNT/10 and at photo COUNT         goal <= 250 MB, flat
//   longest gap of a 5 ms timer on the UI thread during the run           goal <= 50 ms
//   (with the UI thread's own time in it, and the same probe on an idle UI thread beforehand)
// With --cli, also snapvane-cli upload of 40 photos of 24 MP (orientations 1 and 6) / snapvane-cli
// prepare of the same photos one after another, less the process starts   goal <= 1.0
// Usage: bench_upload_run [COUNT] [CACHE_DIR] [--cli] [--rounds N]   (COUNT defaults to 100;
// rounds to 3 up to 200 photos, else 1; run inside a session with a keyring, see run.sh)
#include "dev_service_process.h"

#include "app/i18n/localization.h"
#include "app/i18n/translation_table.h"
#include "app/imaging/photo_preparation.h"
#include "app/screens/event_item.h"
#include "app/screens/upload_view_model.h"
#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"
#include "app/service/network_manager.h"
#include "app/settings/cache_manager.h"
#include "app/upload/upload_run.h"
#include "given_folder.h"
#include "stall_probe.h"

#include "camera_photos.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <ctime>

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

void say(const std::string& line) {
    report("%s\n", line.c_str());
}

// Photos generated once; larger runs repeat them under names of their own.
constexpr int distinctPhotos = 100;

// COUNT photos in `folder`, hard links onto a generated set, so that a run of 1,000 costs no more
// disk and set-up than one of 100.
std::vector<fs::path> linkedCameraPhotos(const fs::path& cache, const fs::path& folder, int count) {
    const int distinct = std::min(count, distinctPhotos);
    const std::vector<fs::path> set =
        benchsupport::ensureCameraPhotos(cache / "photo-set", distinct, say);
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<fs::path> photos;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i + 1);
        fs::create_hard_link(set[std::size_t(i % distinct)], folder / name);
        photos.push_back(folder / name);
    }
    return photos;
}

qint64 threadCpuNs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Times each event the UI thread handles, so that the longest one can be named; an event that ran
// an event loop of its own is left out.
class TimedApplication final : public QCoreApplication {
  public:
    TimedApplication(int& argc, char** argv) : QCoreApplication(argc, argv) {
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, [this] { ++waits_; });
    }

    struct Longest {
        qint64 ns = 0;
        qint64 cpuNs = 0;
        QByteArray receiver;
        int type = 0;
    };
    bool timing = false;
    Longest longest;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!timing || depth_ > 0 || QThread::currentThread() != thread())
            return QCoreApplication::notify(receiver, event);
        ++depth_;
        const quint64 waitsBefore = waits_;
        QElapsedTimer clock;
        clock.start();
        const qint64 cpuBefore = threadCpuNs();
        const QByteArray name = receiver->metaObject()->className();
        const int type = event->type();
        const bool handled = QCoreApplication::notify(receiver, event);
        const qint64 ns = clock.nsecsElapsed();
        --depth_;
        if (waits_ == waitsBefore && ns > longest.ns)
            longest = {ns, threadCpuNs() - cpuBefore, name, type};
        return handled;
    }

  private:
    int depth_ = 0;
    quint64 waits_ = 0;
};

// Preparation of every photo on all cores, each written as a ready JPEG for the requests pass.
double prepareOnAllCores(const std::vector<fs::path>& photos, const fs::path& ready) {
    fs::create_directories(ready);
    const auto start = Clock::now();
    std::vector<fs::path> work = photos;
    QtConcurrent::blockingMap(work, [&ready](const fs::path& photo) {
        const auto bytes = imaging::preparePhoto(photo);
        if (!bytes)
            throw std::runtime_error("not an image: " + photo.string());
        std::ofstream(ready / photo.filename(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    });
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The requests alone, one at a time, each body made before its clock starts.
double requestsAlone(const std::vector<fs::path>& photos, const fs::path& ready,
                     const service::EventModel& event) {
    double total = 0;
    for (const fs::path& photo : photos) {
        QFile file(QString::fromStdString((ready / photo.filename()).string()));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("missing ready photo for " + photo.string());
        const QByteArray bytes = file.readAll();
        QByteArray body = QByteArray::fromStdString(
            service::PhotoUploadRequest::forPhoto(event.EtkinlikId, event.EtkinlikDizini,
                                                  photo.filename().string(), bytes.size(),
                                                  bytes.toBase64().toStdString())
                .toJsonText());
        const auto start = Clock::now();
        service::blockingWait(service::EventService::instance().uploadPhotoBody(std::move(body)));
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    return total;
}

// A /proc/self/status field in MB.
double statusMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) / 1024.0;
    return 0;
}

// The same probe on an idle UI thread: how long this machine alone keeps the thread waiting.
benchsupport::Stall idleStall(std::chrono::milliseconds span) {
    benchsupport::StallProbe probe;
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    probe.start();
    loop.exec();
    probe.stop();
    return probe.stall();
}

struct RunFigures {
    double wall = 0;
    qint64 longestGapNs = 0;
    benchsupport::ThreadTimes inLongestGap; // what the UI thread did during the longest gap
    TimedApplication::Longest longestEvent;
    double rssEarly = 0; // at photo COUNT/10
    double rssLate = 0;  // at the last photo
    double peak = 0;
    int stored = 0;
    QString error;
};

RunFigures runOnce(testsupport::DevServiceProcess& service, const service::EventModel& event,
                   const fs::path& folder, int count, int lookahead) {
    screens::EventItem item(std::make_shared<const service::EventModel>(event));
    screens::UploadViewModel model;
    model.setEvent(&item);
    model.setFolderPicker(
        std::make_shared<benchsupport::GivenFolder>(QString::fromStdString(folder.string())));
    model.chooseFolder();
    model.session()->setLookahead(lookahead);
    // Beyond the set's distinct photos the folder repeats them under new names; each is still
    // measured as a photo sent.
    model.session()->setSendDuplicates(true);

    RunFigures figures;
    benchsupport::StallProbe probe;
    const int early = std::max(1, count / 10);
    QObject::connect(model.session()->progress(), &session::SendProgress::uploadsLeftChanged, [&] {
        const int done =
            model.session()->totalPhotos() - model.session()->progress()->uploadsLeft();
        if (done == early)
            figures.rssEarly = statusMb("VmRSS");
        if (done == count)
            figures.rssLate = statusMb("VmRSS");
    });
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&model, &screens::UploadViewModel::runFinished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // The peak from here on is the run's own, not the preparation passes'.
    std::ofstream("/proc/self/clear_refs") << "5";
    const int storedBefore = int(service.eventInfo(event.EtkinlikId)["photos"].toArray().size());
    auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
    app->longest = {};
    app->timing = true;
    probe.start();
    const auto start = Clock::now();
    model.startUpload();
    if (!finished)
        loop.exec();
    figures.wall = std::chrono::duration<double>(Clock::now() - start).count();
    probe.stop();
    figures.longestGapNs = probe.stall().longestGapNs;
    figures.inLongestGap = probe.stall().inLongestGap;
    app->timing = false;
    figures.longestEvent = app->longest;
    figures.peak = statusMb("VmHWM");
    figures.stored =
        int(service.eventInfo(event.EtkinlikId)["photos"].toArray().size()) - storedBefore;
    figures.error = model.session()->runError();
    return figures;
}

// Wall time of one snapvane-cli run; -1 when it failed.
double timeCli(const QStringList& args) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto start = Clock::now();
    process.start(QStringLiteral(SNAPVANE_BUILD_DIR "/bin/snapvane-cli"), args);
    if (!process.waitForStarted() || !process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// snapvane-cli upload of 40 photos against snapvane-cli prepare of each, one after another.
int compareCli(testsupport::DevServiceProcess& service, const service::EventModel& event,
               const fs::path& cache) {
    const fs::path folder = cache / "cli-24mp";
    const std::vector<fs::path> photos = benchsupport::ensureTurnedCameraPhotos(folder, 40, say);
    const fs::path scratch = cache / "cli-scratch";
    fs::create_directories(scratch);
    // A photo too small to cost anything: its prepare is the process start alone.
    const fs::path tiny = scratch / "tiny.jpg";
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::gray);
    small.save(QString::fromStdString(tiny.string()), "JPEG");
    const QString out = QString::fromStdString((scratch / "out.jpg").string());

    double start = 1e9;
    for (int i = 0; i < 5; ++i)
        start = std::min(start, timeCli({QStringLiteral("prepare"),
                                         QString::fromStdString(tiny.string()), out}));
    double prepare = 0;
    for (const fs::path& photo : photos) {
        const double seconds =
            timeCli({QStringLiteral("prepare"), QString::fromStdString(photo.string()), out});
        if (seconds < 0) {
            report("snapvane-cli prepare failed on %s\n", photo.c_str());
            return 1;
        }
        prepare += seconds - start;
    }
    const QStringList uploadArgs{
        QStringLiteral("upload"),          QStringLiteral("--event"),
        QString::number(event.EtkinlikId), QString::fromStdString(folder.string()),
        QStringLiteral("--service-url"),   service.serviceBaseUrl().toString(),
        QStringLiteral("--ca-file"),       service.caFile()};
    const double upload = timeCli(uploadArgs);
    if (upload < 0) {
        report("snapvane-cli upload failed\n");
        return 1;
    }
    // Its peak memory, seen by the public tool.
    QProcess timed;
    timed.setStandardOutputFile(QProcess::nullDevice());
    timed.start(
        QStringLiteral("/usr/bin/time"),
        QStringList{QStringLiteral("-v"), QStringLiteral(SNAPVANE_BUILD_DIR "/bin/snapvane-cli")} +
            uploadArgs);
    timed.waitForFinished(-1);
    const QString timeReport = QString::fromUtf8(timed.readAllStandardError());
    const qsizetype at = timeReport.indexOf(QLatin1String("Maximum resident set size (kbytes): "));
    const double cliPeak =
        at < 0 ? 0 : timeReport.mid(at + 36).section(QLatin1Char('\n'), 0, 0).toDouble() / 1024;
    report("cli: process start %.3f s; prepare of 40 photos one after another %.2f s (less the "
           "starts); upload %.2f s; peak RSS of the upload %.0f MB\n",
           start, prepare, upload, cliPeak);
    report("cli upload/prepare ratio: %.3f (goal <= 1.0)\n", upload / prepare);
    return upload / prepare <= 1.0 ? 0 : 3;
}

} // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Snapvane"));
    QCoreApplication::setApplicationName(QStringLiteral("snapvane"));
    // The run's progress texts (time left) are looked up as in the app.
    i18n::Localization localization(i18n::Language{"en", "", ""}, *i18n::loadLanguageTexts("en"));
    i18n::Localization::setCurrent(&localization);
    QStringList args = app.arguments().mid(1);
    const bool withCli = args.removeAll(QStringLiteral("--cli")) > 0;
    int rounds = 0;
    if (const qsizetype at = args.indexOf(QStringLiteral("--rounds"));
        at >= 0 && at + 1 < args.size()) {
        rounds = std::max(1, args[at + 1].toInt());
        args.remove(at, 2);
    }
    const int count = !args.isEmpty() ? std::max(1, args[0].toInt()) : 100;
    // A short run is a few seconds, as long as this machine's own swings: it takes three rounds.
    if (rounds == 0)
        rounds = count <= 200 ? 3 : 1;
    const fs::path cache = args.size() > 1
                               ? fs::path(args[1].toStdString())
                               : fs::path(SNAPVANE_BUILD_DIR) / "bench-cache" / "upload_run";
    const fs::path folder = cache / "photos";

    // The run writes each raw service answer to stdout; the figures go to the original stdout.
    const int saved = ::dup(STDOUT_FILENO);
    results = ::fdopen(saved, "w");
    if (!results || !std::freopen("/dev/null", "w", stdout)) {
        std::fprintf(stderr, "cannot redirect stdout\n");
        return 1;
    }

    try {
        const std::vector<fs::path> photos = linkedCameraPhotos(cache, folder, count);
        std::uintmax_t bytes = 0;
        for (const fs::path& photo : photos)
            bytes += fs::file_size(photo);
        report("photos: %d in %s (hard links onto %d distinct), %.1f MB; %d cores\n", count,
               folder.c_str(), std::min(count, distinctPhotos), bytes / 1e6,
               QThread::idealThreadCount());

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
        const service::EventModel& event = events.front();

        const fs::path ready = cache / "ready";
        const benchsupport::Stall idle = idleStall(std::chrono::seconds(10));
        // Passes alternate over the rounds, so that a slower or faster stretch of this machine
        // weighs on the run and on its references alike.
        double preparation = 0, requests = 0;
        RunFigures run;
        for (int round = 0; round < rounds; ++round) {
            const double prepared = prepareOnAllCores(photos, ready);
            // The ready files go to the disk now, not under the next pass's own flushes.
            ::sync();
            double alone = 0;
            RunFigures once;
            for (int k = 0; k < 2; ++k) {
                if ((k + round) % 2 == 0) {
                    alone = requestsAlone(photos, ready, event);
                    continue;
                }
                once =
                    runOnce(service, event, folder, count, upload::UploadRun::defaultLookahead());
                if (!once.error.isEmpty() || once.stored != count) {
                    report("the run failed: %s (%d of %d stored)\n", qPrintable(once.error),
                           once.stored, count);
                    return 1;
                }
            }
            fs::remove_all(ready);
            ::sync();
            report("round %d: preparation alone on all cores %.2f s, requests alone with ready "
                   "bodies %.2f s, upload run %.2f s (%d stored, %d photos ahead): run/max %.3f\n",
                   round + 1, prepared, alone, once.wall, once.stored,
                   upload::UploadRun::defaultLookahead(), once.wall / std::max(prepared, alone));
            preparation += prepared;
            requests += alone;
            run.wall += once.wall;
            run.peak = std::max(run.peak, once.peak);
            run.rssEarly = std::max(run.rssEarly, once.rssEarly);
            run.rssLate = std::max(run.rssLate, once.rssLate);
            if (once.longestGapNs > run.longestGapNs) {
                run.longestGapNs = once.longestGapNs;
                run.inLongestGap = once.inLongestGap;
            }
            if (once.longestEvent.ns > run.longestEvent.ns)
                run.longestEvent = once.longestEvent;
        }
        const RunFigures sequential = runOnce(service, event, folder, count, 0);
        if (!sequential.error.isEmpty() || sequential.stored != count) {
            report("the sequential run failed: %s\n", qPrintable(sequential.error));
            return 1;
        }
        report("strictly sequential run: %.2f s wall\n", sequential.wall);

        const double bound = std::max(preparation, requests);
        const double ratio = run.wall / bound;
        report("run/max(preparation, requests) ratio over %d round(s): %.3f (wall %.2f s / %.2f "
               "s; goal <= 1.10)\n",
               rounds, ratio, run.wall, bound);
        run.wall /= rounds;
        report("run/sequential ratio: %.3f (%.2f s / %.2f s)\n", run.wall / sequential.wall,
               run.wall, sequential.wall);
        report("memory: peak RSS of the run %.0f MB (goal <= 250 MB); RSS at photo %d %.0f MB, "
               "at photo %d %.0f MB; sequential run's peak %.0f MB\n",
               run.peak, std::max(1, count / 10), run.rssEarly, count, run.rssLate,
               sequential.peak);
        report(
            "ui stall: longest 5 ms timer gap %.1f ms (goal <= 50 ms); in it the UI thread ran "
            "%.1f ms and waited for a CPU %.1f ms; longest single UI-thread event %.1f ms, %.1f ms "
            "of it on a CPU (%s, event type %d)\n",
            run.longestGapNs / 1e6, run.inLongestGap.onCpuNs / 1e6,
            run.inLongestGap.waitingNs / 1e6, run.longestEvent.ns / 1e6,
            run.longestEvent.cpuNs / 1e6, run.longestEvent.receiver.constData(),
            run.longestEvent.type);
        report("ui stall of an idle UI thread over 10 s before the run: longest gap %.1f ms, in it "
               "the thread waited for a CPU %.1f ms (the machine's own share of a stall)\n",
               idle.longestGapNs / 1e6, idle.inLongestGap.waitingNs / 1e6);
        int status = (ratio <= 1.10 && run.longestGapNs <= 50'000'000 && run.peak <= 250) ? 0 : 3;
        if (withCli)
            status = std::max(status, compareCli(service, event, cache));
        return status;
    } catch (const std::exception& error) {
        report("failed: %s\n", error.what());
        return 1;
    }
}
