// What the app's POST rules cost. The same upload bodies go to a local dev service twice in one
// run: through NetworkManager (uploads on one fresh kept-alive connection, a body that cannot be
// sent twice, a short settle after each answer) and, as the reference, through one
// QNetworkAccessManager that keeps its connection alive (Qt's default). Prints milliseconds per upload for both and their ratio, for a photo-sized body
// and a login-sized one.
// Usage: bench_post_connections [COUNT]   (COUNT defaults to 100; run inside a session with a
// keyring: tests/session/run-in-session.sh build/bin/bench_post_connections)
#include "dev_service_process.h"

#include "app/service/blocking_wait.h"
#include "app/service/network_manager.h"
#include "app/settings/cache_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>

#include <cstdio>

using namespace snapvane;
using testsupport::DevServiceProcess;

namespace {

// A body the size of a prepared 2000-pixel photo in Base64 (about 1.3 MB), or of a login.
QByteArray uploadBody(qint64 eventId, int photoBytes, int index) {
    QByteArray photo(photoBytes, '\0');
    photo[0] = char(0xFF);
    photo[1] = char(0xD8);
    photo[2] = char(0xFF);
    for (int i = 3; i < photoBytes; ++i)
        photo[i] = char(QRandomGenerator::global()->generate() & 0xFF);
    const QByteArray base64 = photo.toBase64();
    return "{\"EtkinlikId\":" + QByteArray::number(eventId) + ",\"DosyaAdi\":\"b" +
           QByteArray::number(index) +
           ".jpg\",\"FotografBoyutu\":" + QByteArray::number(photoBytes) +
           ",\"Uzanti\":\"jpg\",\"ResimByte\":\"" + base64 +
           "\",\"ResimYolu\":\"x\",\"DosyaBase64\":\"" + base64 + "\"}";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    DevServiceProcess service;
    if (!service.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(service.errorText()));
        return 1;
    }
    const QString token = service.loginDemo();
    service::blockingWait(settings::CacheManager::instance().saveToken(token));
    service::NetworkManager::Options options;
    options.baseUrl = service.serviceBaseUrl().toString();
    options.extraCaPem = service::NetworkManager::Options::readCaFile(service.caFile());
    service::NetworkManager network(options, settings::CacheManager::instance());
    const qint64 eventId = 3;

    QNetworkAccessManager shared;
    const QUrl url = service.serviceBaseUrl().resolved(
        QUrl(QStringLiteral("etkinlikresim/etkinlikresimuncompress")));
    const auto keptAlive = [&](const QByteArray& body) {
        // The app reads the token for every request; so does the reference.
        service::blockingWait(settings::CacheManager::instance().getToken());
        QNetworkRequest request(url);
        request.setSslConfiguration(service.sslConfiguration());
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArray(service::NetworkManager::jsonContentType));
        request.setRawHeader("AUTH_TOKEN", token.toUtf8());
        QNetworkReply* reply = shared.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const bool ok = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        return ok;
    };

    std::printf("%-14s %12s %12s %8s\n", "body", "own ms/POST", "kept ms/POST", "ratio");
    for (const int photoBytes : {1'000'000, 200}) {
        std::vector<QByteArray> bodies;
        for (int i = 0; i < count; ++i)
            bodies.push_back(uploadBody(eventId, photoBytes, i));
        // Warm both paths (TLS context, first connection) outside the measurement.
        keptAlive(bodies.front());
        service::blockingWait(
            network.post(QStringLiteral("etkinlikresim/etkinlikresimuncompress"), bodies.front()));
        double own = 0, kept = 0;
        QElapsedTimer clock;
        // Interleaved, so that both meet the same background load.
        for (const QByteArray& body : bodies) {
            clock.start();
            if (!keptAlive(body))
                return 1;
            kept += clock.nsecsElapsed() / 1e6;
            clock.start();
            service::blockingWait(
                network.post(QStringLiteral("etkinlikresim/etkinlikresimuncompress"), body));
            own += clock.nsecsElapsed() / 1e6;
        }
        std::printf("%-14s %12.2f %12.2f %8.2f\n",
                    photoBytes > 1000 ? "photo 1.3 MB" : "small 0.6 kB", own / count, kept / count,
                    own / kept);
    }
    return 0;
}
