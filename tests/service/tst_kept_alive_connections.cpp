// Which connection each request with a body goes out on, seen by the dev service (the client
// port of every request it read, and whether that connection resumed a TLS session): uploads in
// quick succession share one kept-alive connection; after a pause longer than the client keeps a
// connection fresh, the next one opens a new connection that resumes the TLS session instead of a
// full handshake. Also the body's progress as the request goes out.
#include "dev_service_process.h"

#include "app/service/blocking_wait.h"
#include "app/service/network_manager.h"
#include "app/settings/cache_manager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <thread>

using namespace snapvane::service;
using snapvane::settings::CacheManager;
using snapvane::testsupport::DevServiceProcess;

class TestKeptAliveConnections : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void connectionPerRequest_data();
    void connectionPerRequest();
    void bodyProgressReachesItsSize();

  private:
    std::unique_ptr<DevServiceProcess> service_;
    std::unique_ptr<NetworkManager> network_;
};

namespace {

constexpr auto freshFor = std::chrono::milliseconds(300);
const QString uploadPath = QStringLiteral("etkinlikresim/etkinlikresimuncompress");

// An upload the service refuses (no photo in it) after reading it whole: enough to log it.
QByteArray smallBody(int i) {
    return "{\"EtkinlikId\":1,\"DosyaAdi\":\"k" + QByteArray::number(i) + ".jpg\"}";
}

} // namespace

void TestKeptAliveConnections::initTestCase() {
    service_ = std::make_unique<DevServiceProcess>();
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
    blockingWait(CacheManager::instance().saveToken(service_->loginDemo()));
    NetworkManager::Options options;
    options.baseUrl = service_->serviceBaseUrl().toString();
    options.extraCaPem = NetworkManager::Options::readCaFile(service_->caFile());
    options.freshFor = freshFor;
    network_ = std::make_unique<NetworkManager>(options, CacheManager::instance());
}

void TestKeptAliveConnections::init() {
    QVERIFY(service_->clearFaults());
}

void TestKeptAliveConnections::connectionPerRequest_data() {
    QTest::addColumn<QByteArray>("steps");      // G event list, P upload, _ a pause past freshFor
    QTest::addColumn<QList<int>>("connection"); // per request: which connection, 0 the first

    QTest::newRow("uploads in a row share one connection")
        << QByteArray("PPPPP") << QList<int>{0, 0, 0, 0, 0};
    QTest::newRow("the event list and the uploads after it share it")
        << QByteArray("GPP") << QList<int>{0, 0, 0};
    QTest::newRow("after a pause an upload opens a new connection, resuming the session")
        << QByteArray("PP_PP") << QList<int>{0, 0, 1, 1};
    // A request that just went through shows the connection alive; the upload follows on it.
    QTest::newRow("after a pause the event list goes first, the upload follows on its connection")
        << QByteArray("P_GP") << QList<int>{0, 0, 0};
}

void TestKeptAliveConnections::connectionPerRequest() {
    QFETCH(QByteArray, steps);
    QFETCH(QList<int>, connection);

    // Each row starts on connections of its own.
    std::this_thread::sleep_for(freshFor * 2);
    blockingWait(network_->get(QStringLiteral("etkinlik")));
    QVERIFY(service_->clearRequests());
    int i = 0;
    for (const char step : steps) {
        if (step == '_')
            std::this_thread::sleep_for(freshFor * 2);
        else if (step == 'G')
            blockingWait(network_->get(QStringLiteral("etkinlik")));
        else
            blockingWait(network_->post(uploadPath, smallBody(i++)));
    }

    const QJsonArray log = service_->requests();
    QCOMPARE(log.size(), connection.size());
    QList<int> ports;
    for (int k = 0; k < log.size(); ++k) {
        const QJsonObject entry = log[k].toObject();
        const int port = entry[QStringLiteral("clientPort")].toInt();
        if (!ports.contains(port))
            ports << port;
        QCOMPARE(ports.indexOf(port), connection[k]);
        // The row's first connection may be the one before it, or a resumed one; every later
        // one skipped the full handshake.
        if (connection[k] > 0)
            QVERIFY(entry[QStringLiteral("tlsResumed")].toBool());
    }
}

void TestKeptAliveConnections::bodyProgressReachesItsSize() {
    const QByteArray body = "{\"pad\":\"" + QByteArray(3 * 1024 * 1024, 'x') + "\"}";
    QList<QPair<qint64, qint64>> seen;
    blockingWait(network_->post(
        uploadPath, body, [&seen](qint64 sent, qint64 total) { seen << qMakePair(sent, total); }));
    QVERIFY(!seen.isEmpty());
    qint64 before = 0;
    for (const auto& [sent, total] : seen) {
        QCOMPARE(total, qint64(body.size()));
        QVERIFY(sent >= before);
        before = sent;
    }
    QCOMPARE(seen.last().first, qint64(body.size()));
}

QTEST_GUILESS_MAIN(TestKeptAliveConnections)
#include "tst_kept_alive_connections.moc"
