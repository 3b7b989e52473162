// Fault injection and the request log of the dev service's admin API, over real HTTPS.
#include "dev_service_process.h"
#include "upload_body.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QtTest>

using snapvane::testsupport::DevServiceProcess;
using snapvane::testsupport::HttpAnswer;
using namespace devservice_test;

namespace {
// Request paths carry the "api/" prefix and no leading slash. The fault rules and the request log
// name the same endpoint as plain "etkinlik", with the query kept apart, so some tests cut the
// first four characters off with mid(4).
const QString eventsPath = "api/etkinlik?EtkinlikDurumId=4";
// Builds one fault rule as a JSON object. A member named twice keeps its last value, because
// insert() replaces the earlier one.
QJsonObject rule(std::initializer_list<QPair<QString, QJsonValue>> members) {
    QJsonObject o;
    for (const auto& [k, v] : members)
        o.insert(k, v);
    return o;
}
// One request written by hand on a fresh TLS connection, and everything the service sent back
// until it closed the connection (or `waitMs` passed).
struct RawExchange {
    // Raw bytes as they came out of the TLS layer: status line, headers and body, with nothing
    // parsed or removed.
    QByteArray received;
    // Stays false when the TLS handshake failed or the wait ran out, so a test that checks this
    // first does not take a failed connection for a dropped one.
    bool closedByService = false;
};
// Bypasses Qt's HTTP stack, which would hide what happens on the connection itself: silent
// repeats, pipelined requests and the moment of closing. The socket is local, so the connection is
// gone once this returns.
RawExchange exchangeOnce(const DevServiceProcess& service, const QByteArray& request,
                         int waitMs = 5000) {
    RawExchange result;
    QSslSocket socket;
    socket.setSslConfiguration(service.sslConfiguration());
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.port());
    // A failed handshake gives an empty result with closedByService false.
    if (!socket.waitForEncrypted(10000))
        return result;
    socket.write(request);
    QElapsedTimer clock;
    clock.start();
    // Waits in slices of 100 ms so that both the end of the connection and the time limit are
    // noticed soon. A slice without data is no error, so the return value of waitForReadyRead() is
    // not needed.
    while (!clock.hasExpired(waitMs) && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(100);
        result.received += socket.readAll();
    }
    // Bytes that arrived together with the close are still in the socket's buffer after the loop
    // ends, and would be lost without this last read.
    result.received += socket.readAll();
    result.closedByService = socket.state() != QAbstractSocket::ConnectedState;
    return result;
}
} // namespace

// The tests share one running service and one login. Each sets the fault rules it needs, sends
// requests through the service helper or a raw socket, and checks the answer. A rule left over
// would change the next test's answers, so cleanup() removes the rules in between, while the
// request log is cleared by the tests that count its entries.
class TestDevServiceFaults : public QObject {
    Q_OBJECT

  private:
    // Started in initTestCase() and used by each test after it, so data changed by one test, such
    // as the image count of event 3, is still there in the next. Tests therefore compare counts
    // before and after, not fixed numbers.
    std::unique_ptr<DevServiceProcess> service_;
    // Token of the demo user's login, sent as the AUTH_TOKEN header. It is fetched once, before
    // there are any fault rules.
    QString token_;

    // The usual probe: it meets a rule for GET on "etkinlik", and uses up one of the rule's times
    // when it does. Called with no such rule in force, it shows that the service is back to
    // normal.
    HttpAnswer getEvents() {
        return service_->send("GET", eventsPath, {}, {{"AUTH_TOKEN", token_.toUtf8()}});
    }
    // The demo data holds three events. A canned "{}" would not pass even with status 200, since a
    // missing "Veri" reads as an empty array of size 0.
    bool isNormalEventList(const HttpAnswer& answer) {
        return answer.status == 200 && record(answer.body).value("Veri").toArray().size() == 3;
    }

  private slots:
    // When a check fails here, Qt Test skips the test functions, so these need not check service_
    // or token_ again.
    void initTestCase() {
        service_ = std::make_unique<DevServiceProcess>();
        QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
        token_ = service_->loginDemo();
        QVERIFY(!token_.isEmpty());
    }
    // Runs after each data row too, not just after each test function. Rules with "times" 0 last
    // until cleared, and a rule that did not match is still waiting, so both would otherwise reach
    // the next row.
    void cleanup() { QVERIFY(service_->clearFaults()); }

    // The rows leave out "method" and "path", which the test adds. A row without "status" expects
    // 200, and one without "contentType" expects "text/plain; charset=utf-8", which pins down the
    // defaults of a canned answer.
    void cannedAnswer_data() {
        QTest::addColumn<QJsonObject>("faultRule");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");

        const QByteArray user =
            R"({"Token":"abc","SonGuncellenmeZamani":"2024-01-02T03:04:05Z","BasariDurumu":true})";
        // Error status with a body that looks like a good login: the service must send both as
        // given and not adjust one to the other.
        QTest::newRow("status 500 with a valid record")
            << rule({{"status", 500}, {"body", QString(user)}}) << 500
            << QByteArray("text/plain; charset=utf-8") << user;
        QTest::newRow("JSON object with application/json")
            << rule({{"contentType", "application/json"}, {"body", QString(user)}}) << 200
            << QByteArray("application/json") << user;
        // With a status and no body the answer is still canned, and its body is empty.
        QTest::newRow("empty body") << rule({{"status", 502}}) << 502
                                    << QByteArray("text/plain; charset=utf-8") << QByteArray();
        // The first 20 bytes are {"Token":"abc","SonG, so the text breaks off inside a member name
        // and cannot be parsed as JSON.
        QTest::newRow("truncated JSON") << rule({{"body", QString(user.left(20))}}) << 200
                                        << QByteArray("text/plain; charset=utf-8") << user.left(20);
        // 0xC3 opens a two-byte sequence but 0x28 is no continuation byte, and 0xFF and 0xFE do
        // not occur in UTF-8 at all. A JSON string cannot carry such bytes, hence "bodyBase64" in
        // place of "body".
        const QByteArray badUtf8 = "{\"Mesaj\":\"caf\xC3\x28 \xFF\xFE\",\"x\":1}";
        QTest::newRow("invalid UTF-8 bytes")
            << rule({{"bodyBase64", QString(badUtf8.toBase64())}}) << 200
            << QByteArray("text/plain; charset=utf-8") << badUtf8;
        QTest::newRow("HTML error page")
            << rule({{"status", 503},
                     {"contentType", "text/html"},
                     {"body", "<html><body>Service Unavailable</body></html>"}})
            << 503 << QByteArray("text/html")
            << QByteArray("<html><body>Service Unavailable</body></html>");
    }
    void cannedAnswer() {
        QFETCH(QJsonObject, faultRule);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        // The rule names the path without "api/", while the request below carries the prefix.
        faultRule.insert("method", "POST");
        faultRule.insert("path", "kullanici/login");
        QVERIFY(service_->setFaults({faultRule}));
        const HttpAnswer answer =
            service_->send("POST", "api/kullanici/login", R"({"eposta":"a","sifre":"b"})");
        // Qt reports HTTP status 400 and above as a network error, so an error is accepted for
        // those rows. Below 400 the exchange must have gone through without one.
        QCOMPARE(answer.error == QNetworkReply::NoError || status >= 400, true);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.contentType, contentType);
        // Compared as bytes, so the invalid UTF-8 row would show any conversion to text and back.
        QCOMPARE(answer.body, body);
        // One use only: the next login is answered normally.
        const HttpAnswer next =
            service_->send("POST", "api/kullanici/login", R"({"eposta":"a","sifre":"b"})");
        // The default of true makes a missing "BasariDurumu" fail the check; the login must be
        // refused explicitly. The member checked next is part of the service's own answer.
        QCOMPARE(record(next.body).value("BasariDurumu").toBool(true), false);
        QVERIFY(record(next.body).contains("SonGuncellenmeZamani"));
    }

    void cannedLoginWithRefusedToken() {
        // A token with "BasariDurumu" false: the client must not keep it.
        const QString body =
            R"({"Token":"feedface","SonGuncellenmeZamani":"2024-01-02T03:04:05Z","BasariDurumu":false,"Mesaj":"no"})";
        // The rule gives no status or content type, so the body goes out with the defaults. The
        // contradiction inside it, a token beside a refusal, must arrive unchanged.
        QVERIFY(service_->setFaults(
            {rule({{"method", "POST"}, {"path", "kullanici/login"}, {"body", body}})}));
        const QJsonObject answer = record(
            service_->send("POST", "api/kullanici/login", R"({"eposta":"a","sifre":"b"})").body);
        QCOMPARE(answer.value("Token").toString(), QString("feedface"));
        // Again true is the default, so that an absent member does not pass for false.
        QCOMPARE(answer.value("BasariDurumu").toBool(true), false);
    }

    // "times" is the number of matching requests a rule answers, and 0 means no limit. The second
    // column is how many of the four requests should get the fault.
    void timesCounting_data() {
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("faulted"); // of 4 requests
        QTest::newRow("once") << 1 << 1;
        QTest::newRow("twice") << 2 << 2;
        QTest::newRow("until cleared") << 0 << 4;
    }
    void timesCounting() {
        QFETCH(int, times);
        QFETCH(int, faulted);
        QVERIFY(service_->setFaults({rule({{"method", "GET"},
                                           {"path", "etkinlik"},
                                           {"times", times},
                                           {"status", 500},
                                           {"body", "{}"}})}));
        int seen = 0;
        // With "times" 2, requests one and two get 500 and the other two the normal list, so the
        // count is 2. With 0 all four get 500.
        for (int i = 0; i < 4; ++i)
            seen += getEvents().status == 500 ? 1 : 0;
        QCOMPARE(seen, faulted);
        // Needed for the row without a limit, where the rule would still answer the next request.
        QVERIFY(service_->clearFaults());
        QVERIFY(isNormalEventList(getEvents()));
    }

    // Each row is one rule, tested against the same GET of the event list. Only the rule changes,
    // so "hits" says whether its method and path cover that request.
    void matchesMethodAndPath_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("hits");
        QTest::newRow("same method and path") << "GET"
                                              << "etkinlik" << true;
        QTest::newRow("lower-case method") << "get"
                                           << "etkinlik" << true;
        QTest::newRow("any method") << "*"
                                    << "etkinlik" << true;
        QTest::newRow("other method") << "POST"
                                      << "etkinlik" << false;
        QTest::newRow("other path") << "GET"
                                    << "kullanici/login" << false;
        // mid(4) turns the request path into "etkinlik?EtkinlikDurumId=4". A rule's path is
        // compared with the path alone, so this one matches nothing; a condition on the query
        // belongs in the rule's "query" member.
        QTest::newRow("path with query does not match") << "GET" << eventsPath.mid(4) << false;
    }
    void matchesMethodAndPath() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, hits);
        QVERIFY(service_->setFaults(
            {rule({{"method", method}, {"path", path}, {"status", 418}, {"body", "{}"}})}));
        // 418 stands for the canned answer here, as the normal list comes with 200. Comparing with
        // "hits" checks both directions in one line.
        QCOMPARE(getEvents().status == 418, hits);
    }

    // A rule with a delay but no status, body or redirect holds the request back and then lets the
    // service answer it itself.
    void delayOnlyKeepsTheNormalAnswer() {
        QVERIFY(service_->setFaults(
            {rule({{"method", "GET"}, {"path", "etkinlik"}, {"delayMs", 800}})}));
        QElapsedTimer clock;
        clock.start();
        const HttpAnswer answer = getEvents();
        // The limit is 50 ms below the rule's 800 ms, which leaves room for timers that fire a
        // little early.
        QVERIFY(clock.elapsed() >= 750);
        QVERIFY(isNormalEventList(answer));
    }

    void slowAnswerOutlastsAClientTimeout() {
        QVERIFY(service_->setFaults(
            {rule({{"method", "GET"}, {"path", "etkinlik"}, {"delayMs", 3000}, {"body", "{}"}})}));
        // The last argument is the client's own time limit of 500 ms, far below the delay of 3000
        // ms, so the client gives up first and Qt reports the request as cancelled.
        const HttpAnswer answer =
            service_->send("GET", eventsPath, {}, {{"AUTH_TOKEN", token_.toUtf8()}}, 500);
        QCOMPARE(answer.error, QNetworkReply::OperationCanceledError);
        QVERIFY(service_->clearFaults());
        // The abandoned request was given up about 500 ms into its delay, so this also checks that
        // it does not hold up or spoil the request after it.
        QVERIFY(isNormalEventList(getEvents()));
    }

    void dropEndsTheConnectionWithoutAnswer_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("event list") << QByteArray("GET") << QString("etkinlik");
        QTest::newRow("upload") << QByteArray("POST")
                                << QString("etkinlikresim/etkinlikresimuncompress");
    }
    void dropEndsTheConnectionWithoutAnswer() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        // Qt's HTTP stack silently sends a request again after a connection ended without answer
        // (twice at most), so the rule must outlast those repeats for the caller to see the drop.
        QVERIFY(service_->setFaults(
            {rule({{"method", QString(method)}, {"path", path}, {"drop", true}, {"times", 0}})}));
        QVERIFY(service_->clearRequests());
        // The number of images of event 3 is the witness for the upload row: a dropped request
        // must not have been carried out.
        const qint64 before = service_->eventInfo(3).value("YuklenenResimSayisi").toInteger();
        // The GET row needs the query for a normal request, so it uses eventsPath; the rule's
        // "etkinlik" still matches it. The upload row puts "api/" back in front of its path.
        const HttpAnswer answer =
            service_->send(method, method == "GET" ? eventsPath : "api/" + path,
                           method == "GET" ? QByteArray() : uploadBody(3, "a.jpg", makeJpeg()),
                           {{"AUTH_TOKEN", token_.toUtf8()}});
        QVERIFY(answer.error != QNetworkReply::NoError);
        // Status 0 means that no status line arrived at all, which sets a drop apart from an error
        // answer.
        QCOMPARE(answer.status, 0);
        QVERIFY(answer.body.isEmpty());
        // Must come before the last request, because the rule has no limit and would drop the
        // event list again in the GET row.
        QVERIFY(service_->clearFaults());
        QCOMPARE(service_->eventInfo(3).value("YuklenenResimSayisi").toInteger(), before);
        QVERIFY(isNormalEventList(getEvents()));
    }

    // The connection has to end after a normal answer, after a pause, and after a canned redirect
    // alike. The redirect is not followed; only its status line and framing are checked.
    void closeAfterAnswerEndsTheConnection_data() {
        QTest::addColumn<QJsonObject>("faultRule");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("normal answer")
            << rule({{"method", "GET"}, {"path", "etkinlik"}, {"closeAfterAnswer", true}})
            << QByteArray("HTTP/1.1 200");
        // The pause of 300 ms lies well within the 5000 ms that exchangeOnce() waits, so the close
        // is still seen.
        QTest::newRow("normal answer, closed 300 ms later") << rule({{"method", "GET"},
                                                                     {"path", "etkinlik"},
                                                                     {"closeAfterAnswer", true},
                                                                     {"closeDelayMs", 300}})
                                                            << QByteArray("HTTP/1.1 200");
        QTest::newRow("redirect") << rule(
                                         {{"method", "GET"},
                                          {"path", "etkinlik"},
                                          {"status", 307},
                                          {"redirectTo", "/api/etkinlik?EtkinlikDurumId=4&again=1"},
                                          {"closeAfterAnswer", true}})
                                  << QByteArray("HTTP/1.1 307");
    }
    void closeAfterAnswerEndsTheConnection() {
        QFETCH(QJsonObject, faultRule);
        QFETCH(QByteArray, statusLine);
        QVERIFY(service_->setFaults({faultRule}));
        QVERIFY(service_->clearRequests());
        // Two requests in a row on one connection: the first is answered in full and still
        // offered keep-alive, the second is never read.
        const QByteArray request = "GET /api/etkinlik?EtkinlikDurumId=4 HTTP/1.1\r\n"
                                   "Host: 127.0.0.1\r\nAUTH_TOKEN: " +
                                   token_.toUtf8() + "\r\n\r\n";
        // Both requests go out in one write, so the second is already on its way when the first is
        // answered. That is the case of a client that reuses a connection about to end.
        const RawExchange exchange = exchangeOnce(*service_, request + request);
        QVERIFY(exchange.closedByService);
        QVERIFY2(exchange.received.startsWith(statusLine), exchange.received.left(200));
        // One status line means one answer: the second request got none, not even an error.
        QCOMPARE(exchange.received.count("HTTP/1.1 "), 1);
        const qsizetype headerEnd = exchange.received.indexOf("\r\n\r\n");
        QVERIFY(headerEnd > 0);
        // Header names are case-insensitive, so the head is lowered before the searches. It ends
        // before the blank line and so holds nothing of the body.
        const QByteArray head = exchange.received.left(headerEnd).toLower();
        // The answer must still promise a connection that can be reused. With "Connection: close"
        // a client would know better than to send again, and the situation under test would not
        // arise.
        QVERIFY(head.contains("keep-alive: timeout="));
        QVERIFY(!head.contains("connection: close"));
        const qsizetype lengthAt = head.indexOf("content-length: ");
        QVERIFY(lengthAt > 0);
        // "content-length: " is 16 characters long. From "content-length: 512" followed by a line
        // break, mid() leaves text starting with "512", split() cuts it at the carriage return,
        // and the result is 512.
        const qsizetype length = head.mid(lengthAt + 16).split('\r').first().toLongLong();
        QVERIFY(length > 0);
        // The 4 is the blank line's "\r\n\r\n". Equality shows that the body was neither cut short
        // by the close nor followed by stray bytes.
        QCOMPARE(exchange.received.size() - headerEnd - 4, length);
        // The log confirms from the service's side that the second request was not taken in.
        QCOMPARE(service_->requests().size(), 1);
        // The rule was good for one use, so a new connection is served normally without clearing
        // anything.
        QVERIFY(isNormalEventList(getEvents()));
    }

    // Counterpart of the drop test: the upload is carried out, but the client learns nothing of
    // it. A client that simply repeats it would upload the image twice.
    void handleThenDropActsButNeverAnswers() {
        QVERIFY(service_->setFaults({rule({{"method", "POST"},
                                           {"path", "etkinlikresim/etkinlikresimuncompress"},
                                           {"handleThenDrop", true}})}));
        const qint64 before = service_->eventInfo(3).value("YuklenenResimSayisi").toInteger();
        const QByteArray body = uploadBody(3, "kept.jpg", makeJpeg());
        // Written by hand because Qt's HTTP stack would repeat the request after the silent close.
        // The rule covers one use, so the repeat would be answered and the image counted once
        // more.
        const QByteArray request =
            "POST /api/etkinlikresim/etkinlikresimuncompress HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-Type: application/json; charset=utf-8\r\nAUTH_TOKEN: " +
            token_.toUtf8() + "\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n\r\n" + body;
        const RawExchange exchange = exchangeOnce(*service_, request);
        // Checked before the empty answer, since a failed handshake or a wait that ran out would
        // also leave nothing received.
        QVERIFY(exchange.closedByService);
        QVERIFY2(exchange.received.isEmpty(), exchange.received.left(200));
        QCOMPARE(service_->eventInfo(3).value("YuklenenResimSayisi").toInteger(), before + 1);
        QVERIFY(isNormalEventList(getEvents()));
    }

    void queryMustMatchWhenGiven_data() {
        QTest::addColumn<QJsonValue>("query");
        QTest::addColumn<bool>("hitsWithQuery");
        QTest::addColumn<bool>("hitsWithout");
        // QJsonValue() is JSON null, not undefined, so the member is sent, and null puts no
        // condition on the query.
        QTest::newRow("any query") << QJsonValue() << true << true;
        // An empty text is a condition of its own: the request must have no query.
        QTest::newRow("no query") << QJsonValue(QString()) << false << true;
        QTest::newRow("that query") << QJsonValue("EtkinlikDurumId=4") << true << false;
    }
    void queryMustMatchWhenGiven() {
        QFETCH(QJsonValue, query);
        QFETCH(bool, hitsWithQuery);
        QFETCH(bool, hitsWithout);
        // "times" 0 keeps the rule alive for both requests below. With one use, a hit on the first
        // would leave the second to the normal answer.
        QJsonObject r = rule({{"method", "GET"},
                              {"path", "etkinlik"},
                              {"times", 0},
                              {"status", 418},
                              {"body", "{}"}});
        if (!query.isUndefined())
            r["query"] = query;
        QVERIFY(service_->setFaults({r}));
        QCOMPARE(getEvents().status == 418, hitsWithQuery);
        const auto plain =
            service_->send("GET", "api/etkinlik", {}, {{"AUTH_TOKEN", token_.toUtf8()}});
        QCOMPARE(plain.status == 418, hitsWithout);
    }

    void redirectToPlainHttp() {
        const QString target =
            QString("http://127.0.0.1:%1/api/etkinlik?EtkinlikDurumId=4").arg(service_->port());
        // Without a "status" a redirect goes out as 302, and its target is passed on unchanged
        // even when it is a full address with another scheme. The test reads the Location header
        // and does not go there.
        QVERIFY(service_->setFaults(
            {rule({{"method", "GET"}, {"path", "etkinlik"}, {"redirectTo", target}})}));
        const HttpAnswer answer = getEvents();
        QCOMPARE(answer.status, 302);
        QCOMPARE(QString::fromUtf8(answer.header("Location")), target);
    }

    // "chain" counts the redirects after the rule's own, so 4 gives five in a row and 5 gives six.
    void redirectChain_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("chain");
        QTest::addColumn<int>("status");
        QTest::newRow("GET, five in a row") << QByteArray("GET") << eventsPath << 4 << 302;
        QTest::newRow("GET, six in a row") << QByteArray("GET") << eventsPath << 5 << 302;
        QTest::newRow("POST keeps its method with 307")
            << QByteArray("POST") << QString("api/kullanici/login") << 2 << 307;
    }
    void redirectChain() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, chain);
        QFETCH(int, status);
        // The rule wants the path without prefix and query: "api/etkinlik?EtkinlikDurumId=4"
        // becomes "etkinlik".
        const QString relative = path.mid(4).section('?', 0, 0);
        QString redirect = "/api/__redirect/" + QString::number(chain);
        if (status == 307)
            redirect += "?status=307";
        QVERIFY(service_->setFaults({rule({{"method", QString(method)},
                                           {"path", relative},
                                           {"status", status},
                                           {"redirectTo", redirect}})}));
        // The login row sends the same body at each hop, as a client must when a redirect keeps
        // the method. The last hop is then a complete login and yields a token.
        const QByteArray body =
            method == "POST"
                ? QByteArray(R"({"eposta":"demo@snapvane.test","sifre":"snapvane-demo"})")
                : QByteArray();
        QString next = path;
        int hops = 0;
        HttpAnswer answer;
        // Follows the redirects by hand, because the helper hands back each 3xx answer as it is.
        // With chain 4, a GET sees 302 once, 307 four times and then 200, so hops ends at 5.
        for (;;) {
            answer = service_->send(method, next, body, {{"AUTH_TOKEN", token_.toUtf8()}});
            if (answer.status < 300 || answer.status > 399)
                break;
            // The rule answers with its own status, the hops of the chain keep the method (307).
            QCOMPARE(answer.status, hops == 0 ? status : 307);
            ++hops;
            // Stops a chain that does not end; without it the loop would run on for as long as
            // redirects come.
            QVERIFY(hops <= chain + 1);
            // Location starts with a slash, as in "/api/__redirect/4", while send() is given paths
            // without one.
            next = QString::fromUtf8(answer.header("Location")).mid(1);
        }
        QCOMPARE(hops, chain + 1);
        QCOMPARE(answer.status, 200);
        const QJsonObject result = record(answer.body);
        QVERIFY(method == "GET" ? result.value("Veri").toArray().size() == 3
                                : !result.value("Token").toString().isEmpty());
    }

    // Each document has one thing wrong, so a row that is accepted points at the check that
    // failed.
    void badRulesAreRejected_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("not JSON") << QByteArray("{rules");
        // The JSON is valid but the member is called "faults", and the service looks for "rules".
        QTest::newRow("no rules") << QByteArray(R"({"faults":[]})");
        QTest::newRow("path with leading slash")
            << QByteArray(R"({"rules":[{"path":"/api/etkinlik","status":500}]})");
        QTest::newRow("bad Base64") << QByteArray(R"({"rules":[{"path":"x","bodyBase64":"%%"}]})");
        QTest::newRow("status out of range")
            << QByteArray(R"({"rules":[{"path":"x","status":1000}]})");
        QTest::newRow("times as text") << QByteArray(R"({"rules":[{"path":"x","times":"2"}]})");
        QTest::newRow("times with a fraction")
            << QByteArray(R"({"rules":[{"path":"x","times":1.5}]})");
        // A valid JSON number far outside the range of an int, which has to be refused before any
        // conversion.
        QTest::newRow("delay beyond int")
            << QByteArray(R"({"rules":[{"path":"x","delayMs":1e300}]})");
        // The two contradict each other: a dropped request has no answer after which to close.
        QTest::newRow("drop and close after the answer")
            << QByteArray(R"({"rules":[{"path":"x","drop":true,"closeAfterAnswer":true}]})");
        // "handleThenDrop" lets the service do its real work, whereas a status asks for a canned
        // answer in its place.
        QTest::newRow("handle then drop with a canned answer")
            << QByteArray(R"({"rules":[{"path":"x","handleThenDrop":true,"status":500}]})");
        // The status alone makes a canned answer with an empty body, and closing after that is
        // refused. The redirect row of the close test has a status too, but its "redirectTo" makes
        // it acceptable.
        QTest::newRow("close after an empty canned answer")
            << QByteArray(R"({"rules":[{"path":"x","status":500,"closeAfterAnswer":true}]})");
    }
    void badRulesAreRejected() {
        QFETCH(QByteArray, document);
        // Sent through admin() and not setFaults(), because the documents are broken on purpose
        // and the exact status matters.
        const HttpAnswer answer = service_->admin("POST", "faults", document);
        QCOMPARE(answer.status, 400);
        QVERIFY(isNormalEventList(getEvents()));
    }

    // The secret is made when the service starts, so "x" and "right" are marks that the test
    // replaces with the first ten characters and with the whole secret.
    void adminNeedsTheSecret_data() {
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<int>("status");
        QTest::newRow("none") << QByteArray() << 403;
        // 64 characters is the length of a real secret, so this row is refused for its content and
        // not for its length.
        QTest::newRow("wrong") << QByteArray(64, '0') << 403;
        QTest::newRow("prefix of the right one") << QByteArray("x") << 403;
        QTest::newRow("right") << QByteArray("right") << 200;
    }
    void adminNeedsTheSecret() {
        QFETCH(QByteArray, secret);
        QFETCH(int, status);
        if (secret == "right")
            secret = service_->adminSecret();
        else if (secret == "x")
            secret = service_->adminSecret().left(10);
        // An empty secret means that the header is missing altogether, not that it is sent without
        // a value.
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!secret.isEmpty())
            headers.append({"X-Admin-Secret", secret});
        QCOMPARE(service_->send("GET", "__admin/requests", {}, headers).status, status);
        // Reading the log and setting rules are checked separately, so both kinds of admin request
        // are covered. In the row with the right secret this installs a rule, which is removed
        // below.
        QCOMPARE(service_
                     ->send("POST", "__admin/faults",
                            R"({"rules":[{"path":"etkinlik","status":500}]})", headers)
                     .status,
                 status);
        QVERIFY(service_->clearFaults());
    }

    void requestLogShowsWhatCameOverTheWire() {
        // Earlier tests have left entries in the log, and the count and positions below depend on
        // an empty start.
        QVERIFY(service_->clearRequests());
        getEvents();
        const QByteArray body = R"({"eposta":"demo@snapvane.test","sifre":"wrong"})";
        service_->send(
            "POST", "api/kullanici/login", body,
            {{"Content-Type", "application/json; charset=utf-8"}, {"X-Mixed-Case", "Value"}});
        // Entries come in the order of the requests, so index 0 is the event list and index 1 the
        // login. Its password is wrong, but a refused request is logged all the same.
        const QJsonArray log = service_->requests();
        QCOMPARE(log.size(), 2);
        const QJsonObject get = log.at(0).toObject();
        QCOMPARE(get.value("method").toString(), QString("GET"));
        // Path and query are logged apart and the path without "api/", the same form in which a
        // rule names them.
        QCOMPARE(get.value("path").toString(), QString("etkinlik"));
        QCOMPARE(get.value("query").toString(), QString("EtkinlikDurumId=4"));
        QCOMPARE(get.value("bodySize").toInt(), 0);
        const QJsonObject getHeaders = get.value("headers").toObject();
        QCOMPARE(getHeaders.value("auth_token").toString(), token_);
        QVERIFY(!getHeaders.contains("content-type"));
        // The log must hold headers the client sent, not values the server side adds about the
        // connection.
        QVERIFY(!getHeaders.contains("remote_addr"));
        const QJsonObject post = log.at(1).toObject();
        QCOMPARE(post.value("bodySize").toInt(), body.size());
        const QJsonObject postHeaders = post.value("headers").toObject();
        QCOMPARE(postHeaders.value("content-type").toString(),
                 QString("application/json; charset=utf-8"));
        // The name is logged in lower case, but the value keeps its capitals: "X-Mixed-Case:
        // Value" becomes "x-mixed-case" with "Value".
        QCOMPARE(postHeaders.value("x-mixed-case").toString(), QString("Value"));
        QVERIFY(!postHeaders.contains("auth_token"));
        for (const QString& name : postHeaders.keys())
            QCOMPARE(name, name.toLower());
        QVERIFY(service_->clearRequests());
        QCOMPARE(service_->requests().size(), 0);
    }

    // A client that goes away in the middle of its body made no request: nothing is logged, and
    // the service does not act on the part that arrived.
    void halfABodyIsNoRequest() {
        QVERIFY(service_->clearRequests());
        const QByteArray body = R"({"eposta":"demo@snapvane.test","sifre":"wrong"})";
        QSslSocket socket;
        socket.setSslConfiguration(service_->sslConfiguration());
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), service_->port());
        QVERIFY(socket.waitForEncrypted(10000));
        // The head promises 500 bytes more than are sent, so the service has to go on waiting for
        // the rest.
        socket.write("POST /api/kullanici/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Content-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size() + 500) + "\r\n\r\n" + body);
        // abort() throws away what is still in the write buffer, so the buffer must be empty
        // before it; otherwise the service might see even less than the half meant here.
        while (socket.bytesToWrite() > 0)
            QVERIFY(socket.waitForBytesWritten(5000));
        QTest::qWait(300); // the service has read what there is and waits for the rest
        socket.abort();
        QTest::qWait(500); // time for the service to see the connection end
        // A complete request after the broken one. The log then has exactly one entry, and its
        // path shows that it is this one and not the login.
        getEvents();
        QCOMPARE(service_->requests().size(), 1);
        QCOMPARE(service_->requests().at(0).toObject().value("path").toString(),
                 QString("etkinlik"));
    }
};

// Gives the tests a QCoreApplication, which network classes and timers need, without asking for a
// display.
QTEST_GUILESS_MAIN(TestDevServiceFaults)
#include "tst_devservice_faults.moc"
