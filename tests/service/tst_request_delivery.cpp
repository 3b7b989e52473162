// Whether a failed POST can be told never to have left this machine: only a connection that
// could not be opened, with none of the body read, counts; a connection that closed on the
// request counts as possibly sent. Peers on the loopback address: a port nobody listens on, a
// peer that accepts and never says a word, one that accepts and closes at once.
#include "app/service/blocking_wait.h"
#include "app/service/network_manager.h"
#include "app/service/request_error.h"
#include "app/settings/cache_manager.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <chrono>
#include <memory>

using namespace snapvane::service;
using namespace std::chrono_literals;

class TestRequestDelivery : public QObject {
    Q_OBJECT
  private slots:
    void failedPost_data();
    void failedPost();
};

void TestRequestDelivery::failedPost_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("neverLeft");
    QTest::addColumn<int>("code");

    QTest::newRow("refused") << "none" << true << int(QNetworkReply::ConnectionRefusedError);
    QTest::newRow("no answer while connecting")
        << "silent" << true << int(QNetworkReply::TimeoutError);
    QTest::newRow("closed during the handshake")
        << "closing" << false << int(QNetworkReply::RemoteHostClosedError);
}

void TestRequestDelivery::failedPost() {
    QFETCH(QString, peer);
    QFETCH(bool, neverLeft);
    QFETCH(int, code);

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    std::vector<std::unique_ptr<QTcpSocket>> accepted;
    if (peer == QLatin1String("none"))
        server.close();
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            if (peer == QLatin1String("closing"))
                socket->abort();
            accepted.emplace_back(socket);
        }
    });

    NetworkManager::Options options;
    options.baseUrl = QStringLiteral("https://127.0.0.1:%1/api/").arg(port);
    options.connectTimeout = 500ms;
    NetworkManager network(options, snapvane::settings::CacheManager::instance());
    bool threw = false;
    try {
        blockingWait(network.post(QStringLiteral("etkinlikresim/etkinlikresimuncompress"),
                                  QByteArray(64 * 1024, 'x')));
    } catch (const RequestError& error) {
        threw = true;
        QCOMPARE(int(error.code()), code);
        QCOMPARE(error.neverLeft(), neverLeft);
    }
    QVERIFY(threw);
}

QTEST_GUILESS_MAIN(TestRequestDelivery)
#include "tst_request_delivery.moc"
