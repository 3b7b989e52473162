// The HTTP layer under connection faults, each case repeated a few hundred times against the
// real dev service while every core is kept busy: the service closes kept-alive connections right
// after answering, drops requests it has read (before or after acting on them), and answers a
// POST with a redirect before closing. Every answer the service sent must arrive, and its request
// log must show each POST body no more often than the client's rule allows: once per redirect
// hop, never again after a lost connection. An upload that shares a kept-alive connection may meet
// its close on the way: it then fails with the lost-after-send sentence and is never sent again;
// how often that happened is printed.
#include "dev_service_process.h"

#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"
#include "app/service/network_manager.h"
#include "app/service/photo_upload_request.h"
#include "app/service/request_error.h"
#include "app/settings/cache_manager.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace snapvane::service;
using snapvane::settings::CacheManager;
using snapvane::testsupport::DevServiceProcess;

namespace {

constexpr int repeats = 200;
const QString uploadPath = QStringLiteral("etkinlikresim/etkinlikresimuncompress");

// Keeps every core busy for as long as it lives, so that the client, Qt's network thread and
// the service all get preempted at arbitrary points.
class CpuLoad {
  public:
    CpuLoad() {
        const unsigned count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long sink = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    for (int k = 0; k < 100000; ++k)
                        sink = sink * 31 + k;
            });
    }
    ~CpuLoad() {
        stop_ = true;
        for (auto& t : threads_)
            t.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

QByteArray smallJpegBase64() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes.toBase64();
}

QJsonObject rule(std::initializer_list<QPair<QString, QJsonValue>> members) {
    QJsonObject r;
    for (const auto& [name, value] : members)
        r[name] = value;
    return r;
}

} // namespace

class TestConnectionFaults : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();

    void faultRepeated_data();
    void faultRepeated();

  private:
    std::unique_ptr<DevServiceProcess> service_;
    std::unique_ptr<NetworkManager> network_;
    std::unique_ptr<EventService> events_;
    std::unique_ptr<CpuLoad> load_;
    std::FILE* answers_ = nullptr;
    qint64 eventId_ = 0;
    std::string eventFolder_;
    QByteArray jpegBase64_;
    qint64 jpegSize_ = 0;
};

void TestConnectionFaults::initTestCase() {
    service_ = std::make_unique<DevServiceProcess>();
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
    const QString token = service_->loginDemo();
    QVERIFY(!token.isEmpty());
    blockingWait(CacheManager::instance().saveToken(token));
    NetworkManager::Options options;
    options.baseUrl = service_->serviceBaseUrl().toString();
    options.extraCaPem = NetworkManager::Options::readCaFile(service_->caFile());
    network_ = std::make_unique<NetworkManager>(options, CacheManager::instance());
    answers_ = std::fopen("/dev/null", "w");
    QVERIFY(answers_);
    events_ = std::make_unique<EventService>(*network_, answers_);
    const auto events = blockingWait(events_->getEvents());
    QVERIFY(!events.empty());
    eventId_ = events.front().EtkinlikId;
    eventFolder_ = events.front().EtkinlikDizini;
    jpegBase64_ = smallJpegBase64();
    jpegSize_ = QByteArray::fromBase64(jpegBase64_).size();
    load_ = std::make_unique<CpuLoad>();
}

void TestConnectionFaults::cleanupTestCase() {
    load_.reset();
    if (answers_)
        std::fclose(answers_);
}

void TestConnectionFaults::faultRepeated_data() {
    QTest::addColumn<QJsonObject>("fault"); // met by every request it matches, one rule each
    QTest::addColumn<QByteArray>("steps");  // one round: G event list, P photo upload
    QTest::addColumn<bool>("postAnswered"); // whether the service answers the uploads
    QTest::addColumn<int>("postSends");     // how often each upload body must arrive
    QTest::addColumn<int>("postStored");    // copies of each photo the service keeps
    QTest::addColumn<bool>("mayStop"); // an upload may meet the close on its kept-alive connection

    const QJsonValue get(QStringLiteral("GET")), post(QStringLiteral("POST"));
    const QJsonValue list(QStringLiteral("etkinlik")), upload(uploadPath);
    const QJsonValue yes(true), noQuery(QString{});
    // The redirected request carries a query, so that it does not meet the next rule.
    const QJsonValue target(QStringLiteral("/api/") + uploadPath + QStringLiteral("?hop=2"));

    QTest::newRow("event list answered, then its connection closed")
        << rule({{"method", get}, {"path", list}, {"closeAfterAnswer", yes}}) << QByteArray("GGP")
        << true << 1 << 1 << true;
    QTest::newRow("upload answered, then its connection closed")
        << rule({{"method", post}, {"path", upload}, {"closeAfterAnswer", yes}}) << QByteArray("P")
        << true << 1 << 1 << true;
    QTest::newRow("upload read, then dropped")
        << rule({{"method", post}, {"path", upload}, {"drop", yes}}) << QByteArray("P") << false
        << 1 << 0 << false;
    QTest::newRow("upload stored, then dropped")
        << rule({{"method", post}, {"path", upload}, {"handleThenDrop", yes}}) << QByteArray("P")
        << false << 1 << 1 << false;
    QTest::newRow("upload redirected by 307 or 308, then its connection closed")
        << rule({{"method", post},
                 {"path", upload},
                 {"query", noQuery},
                 {"redirectTo", target},
                 {"closeAfterAnswer", yes}})
        << QByteArray("P") << true << 2 << 1 << true;
}

void TestConnectionFaults::faultRepeated() {
    QFETCH(QJsonObject, fault);
    QFETCH(QByteArray, steps);
    QFETCH(bool, postAnswered);
    QFETCH(int, postSends);
    QFETCH(int, postStored);
    QFETCH(bool, mayStop);
    const QString tag = QString::number(qHash(QString::fromLatin1(QTest::currentDataTag())), 16);

    // One rule per matching request. A close right after the answer, or up to 3 ms later while
    // the next request may already be on its way into the closing connection.
    QJsonArray schedule;
    for (int i = 0; i < 2 * repeats * int(steps.size()); ++i) {
        QJsonObject one = fault;
        if (fault.contains(QStringLiteral("closeAfterAnswer")))
            one[QStringLiteral("closeDelayMs")] = i % 4;
        if (fault.contains(QStringLiteral("redirectTo")))
            one[QStringLiteral("status")] = i % 2 ? 308 : 307;
        schedule.append(one);
    }
    QVERIFY(service_->clearRequests());
    QVERIFY(service_->setFaults(schedule));

    struct Sent {
        QString name;
        QByteArray digest;
    };
    std::vector<Sent> posts;
    int failedThoughAnswered = 0, answeredThoughDropped = 0, neverLeftThoughSent = 0;
    QSet<QString> stopped; // uploads that met the close of their kept-alive connection
    QStringList firstFailures;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < repeats; ++round) {
        for (int step = 0; step < steps.size(); ++step) {
            const bool isPost = steps[step] == 'P';
            QString failure;
            try {
                if (!isPost) {
                    if (blockingWait(events_->getEvents()).size() != 3)
                        failure = QStringLiteral("wrong event list");
                } else {
                    const QString name =
                        QStringLiteral("%1-%2-%3.jpg").arg(tag).arg(round).arg(step);
                    auto request =
                        PhotoUploadRequest::forPhoto(eventId_, eventFolder_, name.toStdString(),
                                                     jpegSize_, jpegBase64_.toStdString());
                    posts.push_back({name, QCryptographicHash::hash(
                                               QByteArray::fromStdString(request.toJsonText()),
                                               QCryptographicHash::Sha256)
                                               .toHex()});
                    const auto answer = blockingWait(events_->uploadPhoto(std::move(request)));
                    if (!answer.BasariDurumu)
                        failure = QString::fromStdString(answer.Mesaj);
                }
            } catch (const RequestError& e) {
                failure = QString::fromUtf8(e.what());
                // Every case here reaches the service: none may pass for never sent.
                neverLeftThoughSent += e.neverLeft();
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
            const bool expectAnswer = !isPost || postAnswered;
            if (isPost && mayStop && failure.contains(QLatin1String("it was not sent again"))) {
                stopped.insert(posts.back().name);
            } else if (expectAnswer && !failure.isEmpty()) {
                ++failedThoughAnswered;
                if (firstFailures.size() < 5)
                    firstFailures
                        << QStringLiteral("round %1 step %2: %3").arg(round).arg(step).arg(failure);
            }
            if (!expectAnswer && failure.isEmpty())
                ++answeredThoughDropped;
        }
    }
    const qint64 elapsed = clock.elapsed();
    QVERIFY(service_->clearFaults());

    QHash<QString, int> arrivals;
    for (const QJsonValue entry : service_->requests())
        if (entry[QStringLiteral("method")].toString() == QLatin1String("POST"))
            ++arrivals[entry[QStringLiteral("bodyDigest")].toString()];
    QHash<QString, int> stored;
    for (const QJsonValue photo : service_->eventInfo(eventId_)[QStringLiteral("photos")].toArray())
        ++stored[photo[QStringLiteral("DosyaAdi")].toString()];

    int wrongSends = 0, wrongStored = 0, mostSends = 0, stoppedButStored = 0;
    for (const Sent& post : posts) {
        const int sends = arrivals.value(QString::fromLatin1(post.digest));
        mostSends = std::max(mostSends, sends);
        if (stopped.contains(post.name)) {
            // Stopped, so never sent a second time: the service read it once or not at all.
            wrongSends += sends > 1;
            wrongStored += stored.value(post.name) > sends;
            stoppedButStored += stored.value(post.name);
            continue;
        }
        wrongSends += sends != postSends;
        wrongStored += stored.value(post.name) != postStored;
    }
    qInfo("%d rounds in %lld ms, %zu uploads: %d failed though answered, %d answered though "
          "dropped, %d sent other than %d times (most %d), %d stored other than %d times; %lld "
          "stopped as their kept-alive connection closed under them (%d of those stored)",
          repeats, elapsed, posts.size(), failedThoughAnswered, answeredThoughDropped, wrongSends,
          postSends, mostSends, wrongStored, postStored, qint64(stopped.size()), stoppedButStored);
    QVERIFY2(failedThoughAnswered == 0, qPrintable(firstFailures.join(QLatin1String("; "))));
    QCOMPARE(answeredThoughDropped, 0);
    QCOMPARE(neverLeftThoughSent, 0);
    QCOMPARE(wrongSends, 0);
    QCOMPARE(wrongStored, 0);
}

QTEST_GUILESS_MAIN(TestConnectionFaults)
#include "tst_connection_faults.moc"
