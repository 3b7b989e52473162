// Link benchmark: snapvane-cli upload of 24 MP camera photos over a shaped link (ShapingRelay in
// front of a local dev service) against a reference uploader in the same run: one
// QNetworkAccessManager posting the same photos, already prepared and their bodies made, one after
// another on one kept-alive connection through the same relay. Prints both wall times, their ratio
// (goal <= 1.02), the connections each opened and the bytes each sent, and what the service saw of
// the CLI's connections (how many, how many resumed a TLS session).
// Usage: bench_link [CACHE_DIR] [--link RTT_MS:MBIT_UP:MBIT_DOWN:PHOTOS]... [--rounds N]
// (defaults: BUILD_DIR/bench-cache/link, the links 60:20:20:40 and 150:10:10:20, 1 round; run
// inside a session with a keyring, see run.sh)
#include "dev_service_process.h"
#include "shaping_relay.h"

#include "app/imaging/photo_preparation.h"
#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"
#include "app/service/network_manager.h"
#include "app/service/photo_upload_request.h"
#include "app/settings/cache_manager.h"

#include "camera_photos.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QtConcurrent>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace snapvane;
using Clock = std::chrono::steady_clock;

namespace {

// Flushes after each line so that progress shows at once even when stdout goes to a pipe or file,
// where it is otherwise held back in a buffer.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Returns the 1, 5 and 15 minute averages as text. It is printed beside each pass, so that a slow
// time can be told from a busy machine.
std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// One simulated link and how many photos go over it. The delay is a whole round trip; main halves
// it for the relay, which delays each direction by itself.
struct LinkCase {
    int rttMs = 60;
    double upMbit = 20;
    double downMbit = 20;
    int photos = 40;
};

// The outcome of one uploader over one link. The uploader functions fill in only the time; the
// other fields are copied from the relay afterwards. A negative time is the sign of failure, so a
// default-constructed Pass means the run failed.
struct Pass {
    double seconds = -1;
    int connections = 0;
    std::int64_t bytesUp = 0;
    double firstByte = 0; // seconds until the first byte reached the link
    double upIdle = 0;    // seconds the uplink stood idle after that
};

// The reference: every body posted in turn on one QNetworkAccessManager, which keeps its
// connection alive.
Pass postInTurn(const QUrl& url, const QSslConfiguration& tls, const QString& token,
                const std::vector<QByteArray>& bodies) {
    // One client for the whole list, because the connection is kept alive inside it; a new one per
    // body would pay for a new handshake each time.
    QNetworkAccessManager client;
    const auto start = Clock::now();
    for (const QByteArray& body : bodies) {
        QNetworkRequest request(url);
        request.setSslConfiguration(tls);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArray(service::NetworkManager::jsonContentType));
        request.setRawHeader("AUTH_TOKEN", token.toUtf8());
        QNetworkReply* reply = client.post(request, body);
        // Waits for this reply before the next body is posted. Without the wait the client would
        // send several requests at once over parallel connections, and the reference would no
        // longer be one connection used in turn.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // The service answers as text or as a JSON string, quotes escaped.
        const QByteArray answer = reply->readAll();
        // A reply without a network error is not enough: the service reports the result inside the
        // body, so the success flag must be found there too.
        const bool ok = reply->error() == QNetworkReply::NoError &&
                        (answer.contains("\"BasariDurumu\":true") ||
                         answer.contains("\\\"BasariDurumu\\\":true"));
        reply->deleteLater();
        if (!ok)
            return {};
    }
    // The clock started before the first post, so the connection's set-up counts. The zeros are
    // placeholders that main overwrites with the relay's counts.
    return {std::chrono::duration<double>(Clock::now() - start).count(), 0, 0};
}

// Times the CLI as a user would meet it: process start, its own photo preparation and the upload
// are all included, while the reference starts with finished bodies.
Pass cliUpload(const QStringList& args) {
    QProcess process;
    // Output is discarded so that no pipe between the two processes has to be emptied while this
    // one waits.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto start = Clock::now();
    process.start(QStringLiteral(SNAPVANE_BUILD_DIR "/bin/snapvane-cli"), args);
    // The -1 lifts QProcess's default limit of 30 seconds, which a slow link can exceed. Any exit
    // code but 0 counts as a failed pass.
    if (!process.waitForStarted() || !process.waitForFinished(-1) || process.exitCode() != 0)
        return {};
    return {std::chrono::duration<double>(Clock::now() - start).count(), 0, 0};
}

// Connections the service saw for uploads since the log was cleared, and how many of them
// resumed a TLS session.
std::pair<int, int> serviceConnections(testsupport::DevServiceProcess& service) {
    // A connection is told by its client port. Several requests on one connection carry the same
    // port, so the sets count connections rather than requests: 20 requests from ports 5001 and
    // 5002 give 2.
    QSet<int> ports, resumed;
    for (const QJsonValue& entry : service.requests()) {
        const QJsonObject request = entry.toObject();
        const int port = request[QStringLiteral("clientPort")].toInt();
        ports.insert(port);
        if (request[QStringLiteral("tlsResumed")].toBool())
            resumed.insert(port);
    }
    return {int(ports.size()), int(resumed.size())};
}

// Takes the --link options out of args, so that main can treat what remains as its other
// arguments. A value without exactly four parts is removed but adds no link, and if no link is
// left the two defaults apply.
std::vector<LinkCase> parseLinks(QStringList& args) {
    std::vector<LinkCase> links;
    // The search starts again from the front each time, since removing a pair shifts the indexes
    // behind it.
    for (qsizetype i = args.indexOf(QStringLiteral("--link")); i >= 0 && i + 1 < args.size();
         i = args.indexOf(QStringLiteral("--link"))) {
        const QStringList parts = args[i + 1].split(QLatin1Char(':'));
        if (parts.size() == 4)
            links.push_back(
                {parts[0].toInt(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toInt()});
        args.remove(i, 2);
    }
    if (links.empty())
        links = {{60, 20, 20, 40}, {150, 10, 10, 20}};
    return links;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Snapvane"));
    QCoreApplication::setApplicationName(QStringLiteral("snapvane"));
    QStringList args = app.arguments().mid(1);
    const std::vector<LinkCase> links = parseLinks(args);
    int rounds = 1;
    if (const qsizetype at = args.indexOf(QStringLiteral("--rounds"));
        at >= 0 && at + 1 < args.size()) {
        // Text that is not a number converts to 0, which this raises to 1, so that at least one
        // round runs and the ratio has a divisor.
        rounds = std::max(1, args[at + 1].toInt());
        args.remove(at, 2);
    }
    // Read only after --link and --rounds have been taken out; before that, args[0] could be an
    // option instead of the directory.
    const fs::path cache = !args.isEmpty() ? fs::path(args[0].toStdString())
                                           : fs::path(SNAPVANE_BUILD_DIR) / "bench-cache" / "link";
    // The generated set keeps its 40 photos whatever the links ask for; each link takes its first.
    int most = 40;
    // Enough photos for the largest link: with links of 20 and 100 photos the set has 100, with 20
    // and 30 it stays at 40. Each link can then take its photos from the front of the same set.
    for (const LinkCase& link : links)
        most = std::max(most, link.photos);

    try {
        const std::vector<fs::path> all =
            benchsupport::ensureTurnedCameraPhotos(cache / "photos-24mp", most, say);

        testsupport::DevServiceProcess service;
        if (!service.isReady()) {
            say("dev service did not start: " + service.errorText().toStdString());
            return 1;
        }
        const QString token = service.loginDemo();
        // The CLI's arguments carry no token, so it is saved here before the first CLI pass. The
        // reference gets the same token directly.
        service::blockingWait(settings::CacheManager::instance().saveToken(token));
        // This process talks to the service directly, not through a relay, so looking up the event
        // costs no simulated time and appears in no count.
        service::NetworkManager::install(std::make_unique<service::NetworkManager>(
            service::NetworkManager::Options::withOverrides(service.serviceBaseUrl().toString(),
                                                            service.caFile())));
        const auto events = service::blockingWait(service::EventService::instance().getEvents());
        if (events.empty()) {
            say("the demo account has no events");
            return 1;
        }
        const service::EventModel event = events.front();

        // The reference's bodies: prepared on every core before any clock starts.
        std::vector<QByteArray> bodies(all.size());
        // blockingMap walks a sequence, so it gets the indexes. Each task then writes only its own
        // slot of bodies, which already has its full size, and no lock is needed.
        std::vector<int> order(all.size());
        std::iota(order.begin(), order.end(), 0);
        QtConcurrent::blockingMap(order, [&](int i) {
            const auto jpeg = imaging::preparePhoto(all[std::size_t(i)]);
            if (!jpeg)
                throw std::runtime_error("not an image: " + all[std::size_t(i)].string());
            const QByteArray bytes(reinterpret_cast<const char*>(jpeg->data()),
                                   qsizetype(jpeg->size()));
            // The size passed is that of the JPEG before Base64, which makes 4 characters of every
            // 3 bytes: a 3 MB photo adds about 4 MB to its body.
            bodies[std::size_t(i)] = QByteArray::fromStdString(
                service::PhotoUploadRequest::forPhoto(event.EtkinlikId, event.EtkinlikDizini,
                                                      all[std::size_t(i)].filename().string(),
                                                      bytes.size(), bytes.toBase64().toStdString())
                    .toJsonText());
        });
        std::printf(
            "photos: %d of 24 MP in %s; request bodies %.2f MB on average; event %lld\n", most,
            (cache / "photos-24mp").c_str(),
            std::accumulate(bodies.begin(), bodies.end(), 0.0,
                            [](double sum, const QByteArray& b) { return sum + b.size(); }) /
                double(bodies.size()) / 1e6,
            static_cast<long long>(event.EtkinlikId));

        int status = 0;
        for (const LinkCase& link : links) {
            // The CLI uploads a folder: the first PHOTOS of the set, as hard links.
            const fs::path folder = cache / ("folder-" + std::to_string(link.photos));
            // Starts from an empty folder: create_hard_link fails on a name that exists, and two
            // links with the same photo count share one folder name.
            fs::remove_all(folder);
            fs::create_directories(folder);
            for (int i = 0; i < link.photos; ++i)
                fs::create_hard_link(all[std::size_t(i)], folder / all[std::size_t(i)].filename());
            // QByteArray shares its data between copies, so this vector does not duplicate the
            // photos.
            const std::vector<QByteArray> linkBodies(bodies.begin(), bodies.begin() + link.photos);

            // Half the round trip in microseconds is rttMs * 1000 / 2, so 60 ms becomes 30,000 µs
            // each way. The final 0 lets the relay work out its own queue size.
            benchsupport::ShapingRelay relay({link.upMbit * 1e6, link.downMbit * 1e6,
                                              std::chrono::microseconds(link.rttMs * 500), 0},
                                             service.port());
            // The relay copies bytes without ending TLS, so a client connecting to its port still
            // meets the service's certificate. That is why both uploaders are given the service's
            // CA or TLS settings.
            const QString relayBase = QStringLiteral("https://127.0.0.1:%1/api/").arg(relay.port());
            const QUrl uploadUrl(relayBase +
                                 QStringLiteral("etkinlikresim/etkinlikresimuncompress"));
            const QStringList cliArgs{
                QStringLiteral("upload"),          QStringLiteral("--event"),
                QString::number(event.EtkinlikId), QString::fromStdString(folder.string()),
                QStringLiteral("--service-url"),   relayBase,
                QStringLiteral("--ca-file"),       service.caFile()};
            std::printf("\nlink: %d ms round trip, %.0f Mbit/s up, %.0f Mbit/s down, %d photos "
                        "(relay queue %s)\n",
                        link.rttMs, link.upMbit, link.downMbit, link.photos, "1 BDP + 64 KiB");
            // Totals over all rounds of this link, from which the final ratio is made.
            double runTotal = 0, referenceTotal = 0;
            for (int round = 0; round < rounds; ++round) {
                Pass passes[2];
                std::pair<int, int> seen;
                // Alternating which goes first, so that neither always meets a warmer machine.
                for (int k = 0; k < 2; ++k) {
                    // Round 0 starts with the CLI, round 1 with the reference, and so on. With a
                    // single round the CLI goes first.
                    const bool cliTurn = (k + round) % 2 == 0;
                    // Both counters are cleared right before the pass, so that what is read after
                    // it belongs to this uploader alone.
                    relay.resetCounts();
                    service.clearRequests();
                    const std::string load = loadAverage();
                    Pass pass = cliTurn ? cliUpload(cliArgs)
                                        : postInTurn(uploadUrl, service.sslConfiguration(), token,
                                                     linkBodies);
                    // One failed pass ends the whole benchmark with exit code 1, since a round
                    // with one time has no ratio.
                    if (pass.seconds < 0) {
                        say(cliTurn ? "snapvane-cli upload failed" : "the reference failed");
                        return 1;
                    }
                    pass.connections = relay.connections();
                    pass.bytesUp = relay.bytesUp();
                    pass.firstByte = relay.firstUpByteSeconds();
                    pass.upIdle = relay.upIdleSeconds();
                    if (cliTurn)
                        seen = serviceConnections(service);
                    // Slot 0 is the CLI and slot 1 the reference, whichever ran first, so the
                    // division below does not depend on the order.
                    passes[cliTurn ? 0 : 1] = pass;
                    std::printf("  %-22s %8.2f s  %3d connections  %8.2f MB sent  first byte "
                                "after %.2f s, uplink idle %.2f s after it  (load %s)\n",
                                cliTurn ? "snapvane-cli upload" : "reference uploader",
                                pass.seconds, pass.connections, pass.bytesUp / 1e6, pass.firstByte,
                                pass.upIdle, load.c_str());
                }
                std::printf("  round %d: run / reference %.3f (goal <= 1.02); the service saw %d "
                            "connection(s) of the CLI, %d of them resumed a TLS session\n",
                            round + 1, passes[0].seconds / passes[1].seconds, seen.first,
                            seen.second);
                runTotal += passes[0].seconds;
                referenceTotal += passes[1].seconds;
            }
            // A ratio of sums, not a mean of ratios, so longer rounds weigh more. CLI times of
            // 10.1 and 10.5 s against 10.0 and 10.0 s give 20.6 / 20.0 = 1.03, which misses the
            // goal.
            const double ratio = runTotal / referenceTotal;
            std::printf("run / reference over %d round(s): %.3f (goal <= 1.02)\n", rounds, ratio);
            std::fflush(stdout);
            // A missed goal is remembered but the remaining links still run. Exit code 3 keeps it
            // apart from 1, which means the benchmark could not be completed.
            if (ratio > 1.02)
                status = 3;
        }
        return status;
    } catch (const std::exception& error) {
        say(std::string("failed: ") + error.what());
        return 1;
    }
}
