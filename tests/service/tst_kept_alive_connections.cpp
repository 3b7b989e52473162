// Which connection each request with a body goes out on, seen by the dev service (the client
// port of every request it read, and whether that connection resumed a TLS session): uploads in
// quick succession share one kept-alive connection; after a pause longer than the client keeps a
// connection fresh, the next one opens a new connection that resumes the TLS session instead of a
// full handshake. Once the service has closed a kept-alive connection without saying so, requests
// ask it to close theirs and uploads open new ones, until that is long enough ago. Also the body's
// progress as the request goes out.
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
    NetworkManager::Options options_;
    std::unique_ptr<NetworkManager> network_;
};

namespace {

constexpr auto freshFor = std::chrono::milliseconds(300);
constexpr auto distrustFor = std::chrono::milliseconds(1'500);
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
    options_.baseUrl = service_->serviceBaseUrl().toString();
    options_.extraCaPem = NetworkManager::Options::readCaFile(service_->caFile());
    options_.freshFor = freshFor;
    options_.distrustFor = distrustFor;
}

void TestKeptAliveConnections::init() {
    QVERIFY(service_->clearFaults());
    // What one row taught the client about the service stays out of the next.
    network_ = std::make_unique<NetworkManager>(options_, CacheManager::instance());
}

void TestKeptAliveConnections::connectionPerRequest_data() {
    // G event list, P upload, _ a pause past freshFor, ~ past distrustFor, . a short one
    QTest::addColumn<QByteArray>("steps");
    QTest::addColumn<bool>("closeFirst");       // the first request's connection closed silently
    QTest::addColumn<QList<int>>("connection"); // per request: which connection, 0 the first
    QTest::addColumn<QByteArray>("asksClose");  // per request: c asks the service to close it
    // per request: r its connection resumed a TLS session. Only a connection opened on a cleared
    // client offers the session the client kept; one Qt opens again by itself after a close,
    // with the session of the connection that closed, is not checked.
    QTest::addColumn<QByteArray>("resumed");

    QTest::newRow("uploads in a row share one connection")
        << QByteArray("PPPPP") << false << QList<int>{0, 0, 0, 0, 0} << QByteArray("-----")
        << QByteArray("-----");
    QTest::newRow("the event list and the uploads after it share it")
        << QByteArray("GPP") << false << QList<int>{0, 0, 0} << QByteArray("---")
        << QByteArray("---");
    QTest::newRow("after a pause an upload opens a new connection, resuming the session")
        << QByteArray("PP_PP") << false << QList<int>{0, 0, 1, 1} << QByteArray("----")
        << QByteArray("--rr");
    // A request that just went through shows the connection alive; the upload follows on it.
    QTest::newRow("after a pause the event list goes first, the upload follows on its connection")
        << QByteArray("P_GP") << false << QList<int>{0, 0, 0} << QByteArray("---")
        << QByteArray("---");
    // The second event list finds the connection closed: from then on no connection is kept.
    QTest::newRow("after the service closed a kept-alive connection, none is kept")
        << QByteArray("G.GPPG") << true << QList<int>{0, 1, 2, 3, 4} << QByteArray("--ccc")
        << QByteArray("--r--");
    QTest::newRow("after distrustFor, uploads share a kept-alive connection again")
        << QByteArray("G.GP~PP") << true << QList<int>{0, 1, 2, 3, 3} << QByteArray("--c--")
        << QByteArray("--r--");
}

void TestKeptAliveConnections::connectionPerRequest() {
    QFETCH(QByteArray, steps);
    QFETCH(bool, closeFirst);
    QFETCH(QList<int>, connection);
    QFETCH(QByteArray, asksClose);
    QFETCH(QByteArray, resumed);

    // Each row starts on connections of its own.
    std::this_thread::sleep_for(freshFor * 2);
    blockingWait(network_->get(QStringLiteral("etkinlik")));
    QVERIFY(service_->clearRequests());
    if (closeFirst)
        QVERIFY(service_->setFaults(QJsonArray{
            QJsonObject{{"method", "GET"}, {"path", "etkinlik"}, {"closeAfterAnswer", true}}}));
    int i = 0;
    for (const char step : steps) {
        if (step == '_')
            std::this_thread::sleep_for(freshFor * 2);
        else if (step == '~')
            std::this_thread::sleep_for(distrustFor + freshFor);
        else if (step == '.')
            std::this_thread::sleep_for(freshFor / 6);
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
        const QString asked =
            entry[QStringLiteral("headers")][QStringLiteral("connection")].toString();
        QCOMPARE(asked.compare(QLatin1String("close"), Qt::CaseInsensitive) == 0,
                 asksClose[k] == 'c');
        if (resumed[k] == 'r')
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
