// Watching soak benchmark: a folder watched for a long stretch (30 minutes by default) while
// photos arrive in bursts as a tethered camera delivers them, with quiet minutes between, against
// a local dev service. It prints, against references measured in this same run:
//   RSS after the first burst, at the end, and end / start              goal: flat (about 1.0)
//   CPU while idle (quiet minutes, nothing waiting) in ms per minute and as a share of one core,
//   against the same process with watching stopped for a minute          goal: idle, no polling
//   photos written, sent once each (request log), stored
// Usage: bench_watch_soak [MINUTES]   (run inside a session with a keyring: tests/session/
// run-in-session.sh build/bin/bench_watch_soak 30)
#include "dev_service_process.h"

#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"
#include "app/service/login_service.h"
#include "app/service/network_manager.h"
#include "app/watch/watch_session.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <random>

#include <sys/resource.h>
#include <unistd.h>

using namespace snapvane;

namespace {

double rssMb() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1e6;
}

double cpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray photo(int seed) {
    QImage image(1600, 1200, QImage::Format_RGB32);
    std::mt19937 random{std::uint32_t(seed)};
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x + seed * 7) & 255, (y * 3 + seed) & 255, int(random() & 63) + 96);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    return bytes;
}

// Written in a few chunks with short pauses, as a copy from a card does.
void deliver(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const qsizetype chunk = bytes.size() / 4 + 1;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        file.write(bytes.mid(at, chunk));
        file.flush();
        spin(150);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    testsupport::DevServiceProcess service;
    if (!service.isReady()) {
        std::fprintf(stderr, "dev service did not start: %s\n", qPrintable(service.errorText()));
        return 1;
    }
    service::NetworkManager::Options options;
    options.baseUrl = service.serviceBaseUrl().toString();
    options.extraCaPem = service::NetworkManager::Options::readCaFile(service.caFile());
    service::NetworkManager::install(std::make_unique<service::NetworkManager>(options));
    const auto user = service::blockingWait(service::LoginService::instance().login(
        {service.demoUser().toStdString(), service.demoPassword().toStdString()}));
    if (!user.Token) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    const auto events = service::blockingWait(service::EventService::instance().getEvents());
    const auto event = std::make_shared<const service::EventModel>(events.front());

    // A pool of distinct photos, generated before the clock starts.
    std::vector<QByteArray> pool;
    for (int i = 0; i < 12; ++i)
        pool.push_back(photo(i + 1));

    QTemporaryDir folder;
    watch::WatchSession watch(event, folder.path());
    int sent = 0;
    QObject::connect(&watch, &watch::WatchSession::photoAnswered, [&] { ++sent; });
    watch.start();

    // Each 5-minute cycle: four minutes of bursts (1 to 4 photos every 15 to 45 s), then one quiet
    // minute measured for idle CPU.
    std::mt19937 random(42);
    QElapsedTimer clock;
    clock.start();
    int written = 0;
    double rssStart = 0;
    double idleCpuMs = 0;
    double idleWallMs = 0;
    double rssPeak = 0;
    const qint64 endMs = qint64(minutes) * 60'000;
    while (clock.elapsed() < endMs) {
        const qint64 cycleStart = clock.elapsed();
        while (clock.elapsed() - cycleStart < 240'000 && clock.elapsed() < endMs) {
            const int burst = 1 + int(random() % 4);
            for (int i = 0; i < burst; ++i) {
                ++written;
                deliver(folder.filePath(
                            QStringLiteral("IMG_%1.jpg").arg(written, 5, 10, QLatin1Char('0'))),
                        pool[std::size_t(written) % pool.size()] + QByteArray::number(written));
            }
            spin(15'000 + int(random() % 30'000));
            rssPeak = std::max(rssPeak, rssMb());
            if (rssStart == 0 && sent > 0)
                rssStart = rssMb();
        }
        if (clock.elapsed() >= endMs)
            break;
        // Quiet: let what waits go, then measure a minute with nothing to do.
        while (watch.waiting() > 0 || watch.isSending())
            spin(500);
        const double cpu0 = cpuMs();
        QElapsedTimer quiet;
        quiet.start();
        spin(60'000);
        idleCpuMs += cpuMs() - cpu0;
        idleWallMs += double(quiet.elapsed());
        std::fprintf(stderr, "%3lld min: %d written, %d sent, RSS %.1f MB\n",
                     clock.elapsed() / 60'000, written, sent, rssMb());
    }
    QElapsedTimer drain;
    drain.start();
    while ((watch.waiting() > 0 || watch.isSending() || sent < written) &&
           drain.elapsed() < 120'000)
        spin(500);
    const double rssEnd = rssMb();

    // Reference: the same process, watching stopped, for one minute.
    watch.stop();
    spin(1000);
    const double refCpu0 = cpuMs();
    QElapsedTimer refClock;
    refClock.start();
    spin(60'000);
    const double refCpuMs = cpuMs() - refCpu0;
    const double refWallMs = double(refClock.elapsed());

    int uploads = 0;
    for (const QJsonValue& request : service.requests())
        uploads += request[QStringLiteral("path")].toString() ==
                           QLatin1String("etkinlikresim/etkinlikresimuncompress")
                       ? 1
                       : 0;
    const int stored =
        int(service.eventInfo(event->EtkinlikId).value(QStringLiteral("photos")).toArray().size());

    std::printf("watch soak: %d min, %d photos written, %d sent, %d upload requests in the log, "
                "%d stored for the event (3 were there before)\n",
                minutes, written, sent, uploads, stored);
    std::printf("RSS after the first photo %.1f MB, at the end %.1f MB, peak %.1f MB; end / start "
                "= %.3f\n",
                rssStart, rssEnd, rssPeak, rssStart > 0 ? rssEnd / rssStart : 0.0);
    const double idlePerMin = idleWallMs > 0 ? idleCpuMs / (idleWallMs / 60'000) : 0;
    const double refPerMin = refCpuMs / (refWallMs / 60'000);
    std::printf("CPU while idle: %.1f ms per minute watching (%.4f %% of one core, over %.0f s), "
                "%.1f ms per minute not watching (reference); difference %.1f ms per minute\n",
                idlePerMin, idlePerMin / 600.0, idleWallMs / 1000, refPerMin,
                idlePerMin - refPerMin);
    return sent == written && uploads == written ? 0 : 1;
}
