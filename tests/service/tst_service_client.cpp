// The service client against a running local photo service: headers on the wire, the token's way
// from login to the next request, body decoding whatever the status, transport failures, and the
// three endpoints.
#include "dev_service_process.h"

#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"
#include "app/service/format_error.h"
#include "app/service/login_service.h"
#include "app/service/network_manager.h"
#include "app/service/request_error.h"
#include "app/service/type_error.h"
#include "app/settings/cache_manager.h"

#include <QBuffer>
#include <QCoroTask>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cstdio>

using namespace snapvane::service;
using snapvane::settings::CacheManager;
using snapvane::settings::CacheManagerKey;
using snapvane::testsupport::DevServiceProcess;

namespace {

// "ok", "request", "type" or "format": which kind of failure a call ended with.
template <typename Task> QString outcomeOf(Task&& task) {
    // The task runs to its end here and its result is dropped. An exception of another type is not
    // caught, so it cannot be mistaken for one of the three outcomes.
    try {
        blockingWait(std::forward<Task>(task));
        return QStringLiteral("ok");
    } catch (const RequestError& e) {
        return QStringLiteral("request");
    } catch (const TypeError&) {
        return QStringLiteral("type");
    } catch (const FormatError&) {
        return QStringLiteral("format");
    }
}

// Start of a fault rule for the running service, matched by method and path and meant for one
// request. Callers add what should happen, such as a status with a body, a redirect, a delay or a
// drop.
QJsonObject rule(const char* method, const char* path) {
    return QJsonObject{{"method", method}, {"path", path}, {"times", 1}};
}

// One complete event. The title has letters outside ASCII, so a wrong decoding shows, and the two
// dates cover the form without a zone and the form with Z.
const QByteArray eventListText =
    R"({"ToplamKayitSayisi":1,"Veri":[{"EtkinlikId":7,"EtkinlikSahibiId":3,)"
    R"("EtkinlikBaslik":"Düğün","EtkinlikBaslangicTarihi":"2022-05-14T18:30:00",)"
    R"("EtkinlikBitisTarihi":"2022-05-14T23:00:00Z","YuklenenResimSayisi":2,)"
    R"("EtkinlikDizini":"e/7","Kredi":25.0,"Karekod":"https://x/#/7","AdSoyad":"A"}]})";

// Turns text into a JSON string literal. The text goes into a one-element array, so that Qt does
// the escaping, and the brackets are cut off again: ["abc"] becomes "abc" with its quotes.
QByteArray asJsonString(const QByteArray& text) {
    return QJsonDocument(QJsonArray{QString::fromUtf8(text)})
        .toJson(QJsonDocument::Compact)
        .mid(1)
        .chopped(1);
}

// A real JPEG made in memory. The buffer has to be open for writing before the image is saved into
// it.
QByteArray smallJpeg() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 20));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Returns the whole file from its start, whatever the position was. The flush brings out buffered
// writes first. The position is left at the end of what was read, and callers seek to the end
// before more is written.
QString readAll(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char chunk[4096];
    // fread returns 0 at the end of the file or on an error, and either ends the loop.
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, file))
        bytes.append(chunk, qsizetype(n));
    return QString::fromUtf8(bytes);
}

} // namespace

// The tests share one service process, one client and the CacheManager singleton. init puts
// faults, recorded requests and the stored token back before each test function and each data row,
// so a test sets up the login, token or fault it needs itself.
class TestServiceClient : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void requestUrl_data();
    void requestUrl();
    void headersOnTheWire_data();
    void headersOnTheWire();
    void rawHeaderLines_data();
    void rawHeaderLines();
    void loginTokenReachesNextRequest();
    void realLoginAndEventList();
    void wrongPasswordStoresNothing();
    void loginAnswers_data();
    void loginAnswers();
    void bodyDecoding_data();
    void bodyDecoding();
    void transportFailures_data();
    void transportFailures();
    void tokenStaysWithItsOrigin_data();
    void tokenStaysWithItsOrigin();
    void untrustedCertificateFails();
    void silentServiceTimesOut();
    void uploadPhoto();
    void uploadRefusedPhotoDecodes();
    void uploadAnswerWithoutKayitNoIsWrittenThenFails();

  private:
    QString storedToken() {
        return blockingWait(CacheManager::instance().getToken()).value_or(QStringLiteral("<none>"));
    }
    // A null pointer removes the key instead of storing empty text, so later requests see no token
    // at all.
    void storeToken(const char* token) {
        if (token)
            blockingWait(CacheManager::instance().saveToken(QString::fromUtf8(token)));
        else
            blockingWait(CacheManager::instance().removeKeys({CacheManagerKey::token}));
    }
    // An empty object stands for no recorded request, so that a comparison fails on a missing
    // field instead of reading past an empty array.
    QJsonObject lastRequest() {
        const QJsonArray all = service_->requests();
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }

    // Members are destroyed in reverse order, so the two services built on network_ go before it,
    // and the process goes last. Keep this order of declaration.
    std::unique_ptr<DevServiceProcess> service_;
    std::unique_ptr<NetworkManager> network_;
    std::unique_ptr<LoginService> login_;
    std::unique_ptr<EventService> events_;
    // Handed to events_, whose uploadPhoto writes the service's answers to it; the upload tests
    // read them back.
    std::FILE* diagnostics_ = nullptr;
};

// A failed check here returns at once, and Qt Test then runs none of the tests. The process must
// be ready before its address and CA file are used to build the client.
void TestServiceClient::initTestCase() {
    service_ = std::make_unique<DevServiceProcess>();
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
    NetworkManager::Options options;
    options.baseUrl = service_->serviceBaseUrl().toString();
    // Without the service's own CA the TLS handshake fails, as untrustedCertificateFails shows.
    options.extraCaPem = NetworkManager::Options::readCaFile(service_->caFile());
    network_ = std::make_unique<NetworkManager>(options, CacheManager::instance());
    login_ = std::make_unique<LoginService>(*network_, CacheManager::instance());
    // A temporary file that the C library removes when it is closed.
    diagnostics_ = std::tmpfile();
    QVERIFY(diagnostics_);
    events_ = std::make_unique<EventService>(*network_, diagnostics_);
}

// Qt Test calls this before each data row too, so a rule left over from one row cannot answer the
// next. The account kept beside the token is not reset.
void TestServiceClient::init() {
    QVERIFY(service_->clearFaults());
    QVERIFY(service_->clearRequests());
    storeToken(nullptr);
}

void TestServiceClient::cleanupTestCase() {
    // The pointer is still null if initTestCase gave up before it opened the file.
    if (diagnostics_)
        std::fclose(diagnostics_);
}

void TestServiceClient::requestUrl_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    QTest::newRow("plain") << "https://h:1/api/"
                           << "etkinlik?EtkinlikDurumId=4"
                           << "https://h:1/api/etkinlik?EtkinlikDurumId=4";
    // Joined as they stand, base and path would give /api//kullanici/login; the doubled slash in
    // the path has to become one.
    QTest::newRow("doubled slash reduced") << "https://h:1/api//"
                                           << "kullanici/login"
                                           << "https://h:1/api/kullanici/login";
    QTest::newRow("scheme slashes kept") << "https://h/"
                                         << "kullanici/login"
                                         << "https://h/kullanici/login";
    QTest::newRow("query untouched") << "https://h/api/"
                                     << "x?u=https://y//z"
                                     << "https://h/api/x?u=https://y//z";
}

// No request is sent, so the host in the rows need not exist; urlFor is asked for the address
// alone.
void TestServiceClient::requestUrl() {
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, url);
    NetworkManager::Options options;
    options.baseUrl = base;
    NetworkManager manager(options, CacheManager::instance());
    QCOMPARE(manager.urlFor(path).toString(), url);
}

void TestServiceClient::headersOnTheWire_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("token"); // empty: none stored
    QTest::newRow("GET without token") << QByteArray("GET") << QByteArray();
    QTest::newRow("GET with token") << QByteArray("GET") << QByteArray("tok-1");
    QTest::newRow("POST without token") << QByteArray("POST") << QByteArray();
    QTest::newRow("POST with token") << QByteArray("POST") << QByteArray("tok-2");
}

void TestServiceClient::headersOnTheWire() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, token);
    // An empty column means that no token is stored, which is not the same as storing an empty
    // one.
    storeToken(token.isEmpty() ? nullptr : token.constData());
    // The ç takes two bytes in UTF-8, so this body has 25 characters but 26 bytes. The bodySize
    // check below would notice a length counted in characters.
    const QByteArray body = R"({"eposta":"ç","sifre":""})";
    if (method == "GET")
        blockingWait(network_->get(QStringLiteral("etkinlik?EtkinlikDurumId=4")));
    else
        blockingWait(network_->post(QStringLiteral("kullanici/login"), body));

    const QJsonObject request = lastRequest();
    QCOMPARE(request.value("method").toString().toLatin1(), method);
    const QJsonObject headers = request.value("headers").toObject();
    // Tests for presence and not for a value, so an auth_token header sent empty would fail the
    // rows without a token.
    QCOMPARE(headers.contains("auth_token"), !token.isEmpty());
    if (!token.isEmpty())
        QCOMPARE(headers.value("auth_token").toString().toLatin1(), token);
    // A GET has no body and so must not name a content type. The service records the path without
    // the /api/ prefix and the query apart from it.
    if (method == "GET") {
        QVERIFY(!headers.contains("content-type"));
        QCOMPARE(request.value("path").toString(), QStringLiteral("etkinlik"));
        QCOMPARE(request.value("query").toString(), QStringLiteral("EtkinlikDurumId=4"));
    } else {
        QCOMPARE(headers.value("content-type").toString(),
                 QStringLiteral("application/json; charset=utf-8"));
        QCOMPARE(request.value("bodySize").toInt(), body.size());
    }
}

void TestServiceClient::rawHeaderLines_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("GET without token") << QByteArray("GET") << QByteArray();
    QTest::newRow("POST with token") << QByteArray("POST") << QByteArray("tok-3");
}

void TestServiceClient::rawHeaderLines() {
    // A plain listener shows the request bytes as written: names of the application's own headers
    // in lower case, one content type on a POST, none on a GET, no empty token header.
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, token);
    storeToken(token.isEmpty() ? nullptr : token.constData());
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    QByteArray head;
    const QByteArray answer = "{\"x\":1}";
    // The listener lives in this thread, so these callbacks run while blockingWait below lets
    // events through.
    QObject::connect(&listener, &QTcpServer::newConnection, &listener, [&] {
        QTcpSocket* socket = listener.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&head, &answer, socket] {
            // The request head may arrive in several pieces. Bytes are gathered until the blank
            // line that ends it, and nothing is answered before that.
            head += socket->readAll();
            if (!head.contains("\r\n\r\n"))
                return;
            // The length and the close tell the client where the answer ends. As text/plain the
            // body stays a string although it looks like JSON, which the get<std::string>() below
            // relies on.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n"
                          "Content-Length: " +
                          QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
            socket->disconnectFromHost();
        });
    });
    NetworkManager::Options options;
    // Plain http, so that the listener can read the bytes without a TLS handshake.
    options.baseUrl = QStringLiteral("http://127.0.0.1:%1/api/").arg(listener.serverPort());
    NetworkManager plain(options, CacheManager::instance());
    const HttpResponse response =
        method == "GET" ? blockingWait(plain.get(QStringLiteral("etkinlik?EtkinlikDurumId=4")))
                        : blockingWait(plain.post(QStringLiteral("kullanici/login"), "{}"));
    QCOMPARE(QByteArray::fromStdString(response.body.get<std::string>()), answer);

    // Cut at the blank line, so that a body is not taken for headers. Splitting at the line feed
    // leaves a carriage return on each line, which trimmed() removes below.
    QList<QByteArray> headerLines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    // The request line is taken off here, which leaves nothing but headers for the loop.
    QVERIFY(headerLines.takeFirst().startsWith(method + " /api/"));
    int contentTypes = 0, tokens = 0;
    for (QByteArray line : headerLines) {
        line = line.trimmed();
        const QByteArray name = line.left(line.indexOf(':'));
        // The name is found in any case and then compared exactly, so a header written with
        // capitals fails the comparison instead of being overlooked.
        if (name.compare("content-type", Qt::CaseInsensitive) == 0) {
            ++contentTypes;
            QCOMPARE(line, QByteArray("content-type: application/json; charset=utf-8"));
        }
        if (name.compare("auth_token", Qt::CaseInsensitive) == 0) {
            ++tokens;
            QCOMPARE(line, "auth_token: " + token);
        }
    }
    // Counting catches a header that was sent twice, which looking it up by name would not show.
    QCOMPARE(contentTypes, method == "GET" ? 0 : 1);
    QCOMPARE(tokens, token.isEmpty() ? 0 : 1);
}

void TestServiceClient::loginTokenReachesNextRequest() {
    // An older token is stored first, so the two requests can be told apart by the token they
    // carry.
    storeToken("earlier-token");
    const UserModel user = blockingWait(login_->login(
        LoginRequest{service_->demoUser().toStdString(), service_->demoPassword().toStdString()}));
    // Checked before the token is dereferenced below; an answer without one would leave the
    // optional empty.
    QVERIFY(user.Token);
    QCOMPARE(user.BasariDurumu, std::optional<bool>(true));
    QCOMPARE(storedToken(), QString::fromStdString(*user.Token));
    // The account the token belongs to is kept with it.
    QCOMPARE(blockingWait(CacheManager::instance().getAccount()),
             std::optional<QString>(service_->demoUser()));

    const std::vector<EventModel> events = blockingWait(events_->getEvents());
    QCOMPARE(events.size(), std::size_t(3));

    const QJsonArray requests = service_->requests();
    // init cleared the record, so it holds the login and then the list. The count is checked
    // before the two are indexed.
    QCOMPARE(requests.size(), 2);
    // The login itself still carried the earlier token; the list request carries the new one.
    QCOMPARE(requests[0].toObject()["headers"].toObject()["auth_token"].toString(),
             QStringLiteral("earlier-token"));
    QCOMPARE(requests[1].toObject()["headers"].toObject()["auth_token"].toString(),
             QString::fromStdString(*user.Token));
}

void TestServiceClient::realLoginAndEventList() {
    blockingWait(login_->login(
        LoginRequest{service_->demoUser().toStdString(), service_->demoPassword().toStdString()}));
    const std::vector<EventModel> events = blockingWait(events_->getEvents());
    QCOMPARE(events.size(), std::size_t(3));
    // Collected over the whole list: it is enough that one event has a Turkish letter in its title
    // and that one, perhaps another, has no photos yet.
    bool turkish = false, empty = false;
    for (const EventModel& event : events) {
        QVERIFY(!event.EtkinlikBaslik.empty());
        QVERIFY(QString::fromStdString(event.Karekod).startsWith(QLatin1String("https://")));
        turkish |= QString::fromStdString(event.EtkinlikBaslik)
                       .contains(QRegularExpression("[çğıöşüÇĞİÖŞÜ]"));
        empty |= event.YuklenenResimSayisi == 0;
    }
    QVERIFY(turkish);
    QVERIFY(empty);
}

// A refused login is an ordinary answer: login returns a decoded model with BasariDurumu false and
// throws nothing. The token and account kept earlier must both outlive it.
void TestServiceClient::wrongPasswordStoresNothing() {
    // Values are stored first, so that removing them would show as clearly as overwriting them.
    storeToken("kept");
    blockingWait(CacheManager::instance().saveAccount(QStringLiteral("kept@example.com")));
    const UserModel user = blockingWait(
        login_->login(LoginRequest{service_->demoUser().toStdString(), "not the password"}));
    QVERIFY(!user.Token);
    QCOMPARE(user.BasariDurumu, std::optional<bool>(false));
    QCOMPARE(storedToken(), QStringLiteral("kept"));
    QCOMPARE(blockingWait(CacheManager::instance().getAccount()),
             std::optional<QString>(QStringLiteral("kept@example.com")));
}

// The stored column gives the rule for the rows: the token replaces the earlier one when the
// answer decodes completely and BasariDurumu is true. In the other cases "before" must still be
// there.
void TestServiceClient::loginAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("stored"); // the stored token afterwards

    const QByteArray date = R"("SonGuncellenmeZamani":"2022-05-14T18:30:00")";
    QTest::newRow("token and true") << 200 << "text/plain"
                                    << R"({"Token":"new",)" + date + R"(,"BasariDurumu":true})"
                                    << "ok"
                                    << "new";
    // The status plays no part: a readable answer counts as a login even under 500.
    QTest::newRow("token and true under status 500")
        << 500 << "text/plain"
        << R"({"Token":"new",)" + date + R"(,"BasariDurumu":true})"
        << "ok"
        << "new";
    // The body is a JSON string here. Reading it as application/json gives back the text that the
    // text/plain rows hold, and from there the way is the same.
    QTest::newRow("token and true as a JSON string")
        << 200 << "application/json"
        << asJsonString(R"({"Token":"new",)" + date + R"(,"BasariDurumu":true})") << "ok"
        << "new";
    QTest::newRow("no token, false") << 200 << "text/plain"
                                     << "{" + date + R"(,"BasariDurumu":false})"
                                     << "ok"
                                     << "before";
    // A token alone is not enough; with the flag false it is not stored, although the answer
    // decodes.
    QTest::newRow("token but false") << 200 << "text/plain"
                                     << R"({"Token":"other",)" + date + R"(,"BasariDurumu":false})"
                                     << "ok"
                                     << "before";
    // A missing flag is a type failure and not a false, and it ends the login before the token is
    // stored.
    QTest::newRow("token without flag") << 200 << "text/plain"
                                        << R"({"Token":"other",)" + date + "}"
                                        << "type"
                                        << "before";
    QTest::newRow("date missing") << 200 << "text/plain"
                                  << QByteArray(R"({"Token":"other","BasariDurumu":true})")
                                  << "type"
                                  << "before";
    // The date is a string, so its type is right and its form is wrong; hence format, where the
    // missing date above gives type.
    QTest::newRow("date malformed")
        << 200 << "text/plain"
        << QByteArray(R"({"Token":"other","SonGuncellenmeZamani":"gestern","BasariDurumu":true})")
        << "format"
        << "before";
    // Null is accepted for the list and does not keep the token from being stored.
    QTest::newRow("YetkiList null")
        << 200 << "text/plain"
        << R"({"Token":"new",)" + date + R"(,"YetkiList":null,"BasariDurumu":true})"
        << "ok"
        << "new";
    // Under application/json this body is parsed to an object at once, but the decoder wants text
    // that holds JSON. The same bytes as text/plain would succeed.
    QTest::newRow("already decoded object")
        << 200 << "application/json"
        << R"({"Token":"other",)" + date + R"(,"BasariDurumu":true})"
        << "type"
        << "before";
    // One bad entry in the list fails the whole answer, so its token is not stored either.
    QTest::newRow("bad permission entry")
        << 200 << "text/plain"
        << R"({"Token":"other",)" + date + R"(,"YetkiList":[{"Suid":1}],"BasariDurumu":true})"
        << "type"
        << "before";
}

void TestServiceClient::loginAnswers() {
    QFETCH(int, status);
    QFETCH(QString, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    QFETCH(QString, stored);
    storeToken("before");
    QJsonObject fault = rule("POST", "kullanici/login");
    fault["status"] = status;
    fault["contentType"] = contentType;
    fault["body"] = QString::fromUtf8(body);
    QVERIFY(service_->setFaults({fault}));
    // The fault answers in place of the real login, so these credentials need not exist.
    QCOMPARE(outcomeOf(login_->login(LoginRequest{"a@b.c", "x"})), outcome);
    QCOMPARE(storedToken(), stored);
}

void TestServiceClient::bodyDecoding_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("title"); // title of the one event when decoded

    // As with the login, an error status does not matter while the body can be decoded.
    QTest::newRow("500 text/plain record") << 500 << "text/plain" << eventListText << "ok"
                                           << "Düğün";
    QTest::newRow("404 text/plain record")
        << 404 << "text/plain; charset=utf-8" << eventListText << "ok"
        << "Düğün";
    QTest::newRow("json string") << 200 << "application/json" << asJsonString(eventListText) << "ok"
                                 << "Düğün";
    QTest::newRow("json string, media type in capitals")
        << 200 << "Application/JSON; charset=UTF-8" << asJsonString(eventListText) << "ok"
        << "Düğün";
    // The record is complete, but the media type has it parsed too early, and an object is refused
    // where text is expected.
    QTest::newRow("json object") << 200 << "application/json" << eventListText << "type"
                                 << "";
    QTest::newRow("json array") << 200 << "application/json" << QByteArray("[]") << "type"
                                << "";
    QTest::newRow("empty text") << 200 << "text/plain" << QByteArray() << "format"
                                << "";
    // An empty body stays empty text even as JSON, so it fails later, as text that holds no JSON.
    QTest::newRow("empty json under 500") << 500 << "application/json" << QByteArray() << "format"
                                          << "";
    // The first 60 bytes end inside the key EtkinlikSahibiId. They are all ASCII, so the cut
    // splits no character and what fails is the JSON alone.
    QTest::newRow("truncated") << 200 << "text/plain" << eventListText.left(60) << "format"
                               << "";
    // The same cut, but now the body itself is parsed as JSON because of its media type; the
    // outcome must be the same.
    QTest::newRow("truncated json")
        << 200 << "application/json" << eventListText.left(60) << "format"
        << "";
    QTest::newRow("html error page")
        << 502 << "text/html" << QByteArray("<html>Bad Gateway</html>") << "format"
        << "";
    QByteArray badUtf8 = eventListText;
    // FF is never valid and C3 lacks its continuation, so each becomes one replacement character,
    // while the n after them stays.
    badUtf8.replace("Düğün", "D\xFF\xC3n");
    QTest::newRow("invalid utf-8")
        << 200 << "text/plain" << badUtf8 << "ok" << QStringLiteral("D\uFFFD\uFFFDn");
    // Well-formed JSON without Veri: a missing field is a type failure and not an empty list.
    QTest::newRow("list missing") << 200 << "text/plain" << QByteArray(R"({"ToplamKayitSayisi":0})")
                                  << "type"
                                  << "";
}

void TestServiceClient::bodyDecoding() {
    QFETCH(int, status);
    QFETCH(QString, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    QFETCH(QString, title);
    QJsonObject fault = rule("GET", "etkinlik");
    fault["status"] = status;
    fault["contentType"] = contentType;
    // Base64 brings the invalid UTF-8 of one row to the service unchanged, which a JSON string
    // could not do.
    fault["bodyBase64"] = QString::fromLatin1(body.toBase64());
    QVERIFY(service_->setFaults({fault}));
    std::vector<EventModel> events;
    // outcomeOf drops the result, so a small coroutine stores the events. It reaches its captures
    // through the lambda object, a temporary that lives until this expression ends; outcomeOf has
    // waited for the task by then.
    QCOMPARE(outcomeOf([&]() -> QCoro::Task<> { events = co_await events_->getEvents(); }()),
             outcome);
    if (outcome == QLatin1String("ok")) {
        QCOMPARE(events.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(events[0].EtkinlikBaslik), title);
    }
}

void TestServiceClient::transportFailures_data() {
    QTest::addColumn<QJsonArray>("rules");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("code"); // QNetworkReply::NetworkError of a request error

    // The rows run before the service starts: the body puts its port in for {port}.
    const auto hop = [](const char* from, const char* to, const char* scheme = "https") {
        // Each hop is a rule for one request that answers with a redirect to an absolute address
        // on the same service.
        QJsonObject r = rule("GET", from);
        r["status"] = 302;
        r["redirectTo"] = QStringLiteral("%1://127.0.0.1:{port}/api/%2")
                              .arg(QLatin1String(scheme), QLatin1String(to));
        return r;
    };
    QJsonObject drop = rule("GET", "etkinlik");
    drop["drop"] = true;
    drop["times"] = 0; // Qt sends an idempotent request again once after a lost connection
    QTest::newRow("dropped connection")
        << QJsonArray{drop} << "request" << int(QNetworkReply::RemoteHostClosedError);
    // Five hops: h1, h2, h3, h4 and back to etkinlik. The first rule is used up by then, so the
    // fifth hop reaches the real list instead of going round again.
    QTest::newRow("five redirects followed")
        << QJsonArray{hop("etkinlik", "h1"), hop("h1", "h2"), hop("h2", "h3"), hop("h3", "h4"),
                      hop("h4", "etkinlik?EtkinlikDurumId=4")}
        << "ok" << 0;
    // One hop more, through h5, makes six. The client has to stop with an error although the real
    // list lies at the end.
    QTest::newRow("sixth redirect refused")
        << QJsonArray{hop("etkinlik", "h1"), hop("h1", "h2"),
                      hop("h2", "h3"),       hop("h3", "h4"),
                      hop("h4", "h5"),       hop("h5", "etkinlik?EtkinlikDurumId=4")}
        << "request" << int(QNetworkReply::TooManyRedirectsError);
    // The target differs from the service's address in its scheme alone, so the step down from
    // https is what gets refused.
    QTest::newRow("https to http refused")
        << QJsonArray{hop("etkinlik", "etkinlik?EtkinlikDurumId=4", "http")} << "request"
        << int(QNetworkReply::InsecureRedirectError);
}

void TestServiceClient::transportFailures() {
    QFETCH(QJsonArray, rules);
    QFETCH(QString, outcome);
    QFETCH(int, code);
    // The loop variable refers to an element of the array, but toObject() returns a copy, so the
    // changed rule has to be assigned back.
    for (QJsonValueRef value : rules) {
        QJsonObject rule = value.toObject();
        if (rule.contains(QLatin1String("redirectTo"))) {
            rule["redirectTo"] = rule["redirectTo"].toString().replace(
                QLatin1String("{port}"), QString::number(service_->port()));
            value = rule;
        }
    }
    // The rows that end in ok reach the real list, which needs a token, so the login comes before
    // the faults are set.
    blockingWait(login_->login(
        LoginRequest{service_->demoUser().toStdString(), service_->demoPassword().toStdString()}));
    QVERIFY(service_->setFaults(rules));
    try {
        const auto events = blockingWait(events_->getEvents());
        // Reaching this line means that the call succeeded, so a row that expected a failure fails
        // here with both outcomes named.
        QCOMPARE(QStringLiteral("ok"), outcome);
        QCOMPARE(events.size(), std::size_t(3));
    } catch (const RequestError& e) {
        QCOMPARE(QStringLiteral("request"), outcome);
        // Checked as well as the kind, since a dropped connection, too many redirects and an
        // insecure one all end in a RequestError.
        QCOMPARE(int(e.code()), code);
    }
}

void TestServiceClient::tokenStaysWithItsOrigin_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("tokenFollows");
    QTest::newRow("same origin") << "127.0.0.1" << true;
    // The same service under another name is another origin as far as the client can tell.
    QTest::newRow("other origin") << "localhost" << false;
}

void TestServiceClient::tokenStaysWithItsOrigin() {
    QFETCH(QString, host);
    QFETCH(bool, tokenFollows);
    blockingWait(login_->login(
        LoginRequest{service_->demoUser().toStdString(), service_->demoPassword().toStdString()}));
    // The rule counts for one request, so the redirected one, which has the same path, gets the
    // real answer.
    QJsonObject hop = rule("GET", "etkinlik");
    hop["status"] = 307;
    hop["redirectTo"] =
        QStringLiteral("https://%1:%2/api/etkinlik?moved=1").arg(host).arg(service_->port());
    QVERIFY(service_->setFaults({hop}));
    // Takes the login out of the record, so that it holds the redirected request and its follower
    // alone.
    service_->clearRequests();
    outcomeOf(events_->getEvents()); // without the token the list is refused; that is the point
    const QJsonArray seen = service_->requests();
    QCOMPARE(seen.size(), 2);
    // The first request goes to the service itself and must carry the token in both rows;
    // otherwise its absence later would prove nothing.
    QVERIFY(seen[0][QStringLiteral("headers")].toObject().contains(QStringLiteral("auth_token")));
    // The moved=1 query shows that this is the request made after the redirect.
    QCOMPARE(seen[1][QStringLiteral("query")].toString(), QStringLiteral("moved=1"));
    QCOMPARE(seen[1][QStringLiteral("headers")].toObject().contains(QStringLiteral("auth_token")),
             tokenFollows);
}

void TestServiceClient::untrustedCertificateFails() {
    // Only the system's CAs: the service's own CA is not among them, and nothing lets it pass.
    NetworkManager::Options options;
    options.baseUrl = service_->serviceBaseUrl().toString();
    NetworkManager strict(options, CacheManager::instance());
    try {
        // The EventService is a temporary that lives until the end of this statement, and
        // blockingWait returns before that.
        blockingWait(EventService(strict).getEvents());
        QFAIL("a request to a service with an unknown CA succeeded");
    } catch (const RequestError& e) {
        QCOMPARE(e.code(), QNetworkReply::SslHandshakeFailedError);
    }
    // The handshake failed before any HTTP was sent, so neither the request nor a token reached
    // the service.
    QVERIFY(service_->requests().isEmpty());
}

// Two kinds of silence end in the same error code: an answer that is late on an open connection,
// and a handshake that never finishes. Each half makes one limit short, so that it is the one to
// run out.
void TestServiceClient::silentServiceTimesOut() {
    NetworkManager::Options options;
    options.baseUrl = service_->serviceBaseUrl().toString();
    options.extraCaPem = NetworkManager::Options::readCaFile(service_->caFile());
    options.transferTimeout = std::chrono::milliseconds(400);
    NetworkManager impatient(options, CacheManager::instance());
    QJsonObject slow = rule("GET", "etkinlik");
    // The answer would come after 3000 ms, well past the 400 ms that the transfer may take.
    slow["delayMs"] = 3000;
    QVERIFY(service_->setFaults({slow}));
    try {
        blockingWait(EventService(impatient).getEvents());
        QFAIL("a silent service did not end the request");
    } catch (const RequestError& e) {
        QCOMPARE(e.code(), QNetworkReply::TimeoutError);
    }

    // A listener that never completes the TLS handshake stands for a service that hangs while
    // connecting.
    QTcpServer mute;
    // The system completes the TCP connection for a listening port, but nothing here reads from it
    // or speaks TLS.
    QVERIFY(mute.listen(QHostAddress::LocalHost));
    options.baseUrl = QStringLiteral("https://127.0.0.1:%1/api/").arg(mute.serverPort());
    options.connectTimeout = std::chrono::milliseconds(400);
    // A full minute, so that a timeout in this half can come from the 400 ms connect limit and not
    // from the transfer limit.
    options.transferTimeout = std::chrono::milliseconds(60'000);
    NetworkManager stuck(options, CacheManager::instance());
    try {
        blockingWait(EventService(stuck).getEvents());
        QFAIL("a service that never answers the handshake did not end the request");
    } catch (const RequestError& e) {
        QCOMPARE(e.code(), QNetworkReply::TimeoutError);
    }
}

void TestServiceClient::uploadPhoto() {
    const UserModel user = blockingWait(login_->login(
        LoginRequest{service_->demoUser().toStdString(), service_->demoPassword().toStdString()}));
    QVERIFY(user.Token);
    const std::vector<EventModel> events = blockingWait(events_->getEvents());
    const EventModel& event = events.front();
    const QByteArray jpeg = smallJpeg();
    const QByteArray base64 = jpeg.toBase64();
    // Base64 turns each started group of three bytes into four characters: 100 bytes make 34
    // groups and so 136 characters.
    QCOMPARE(base64.size(), 4 * ((jpeg.size() + 2) / 3));
    // Leaves the login and the list out of the record, so that lastRequest below finds the upload.
    QVERIFY(service_->clearRequests());
    const long before = std::ftell(diagnostics_);

    // The file name has parent directories and a second dot on purpose; the service is checked
    // further down to have received it unchanged. The size passed is that of the JPEG and not of
    // its base64 text.
    const PhotoUploadResponse response = blockingWait(events_->uploadPhoto(
        PhotoUploadRequest::forPhoto(event.EtkinlikId, event.EtkinlikDizini, "../../a.b.jpg",
                                     jpeg.size(), base64.toStdString())));
    QVERIFY(response.BasariDurumu);
    QVERIFY(response.KayitNo > 0);

    const QString written = readAll(diagnostics_).mid(before);
    // Reading moved the position of the shared file, so it goes back to the end, where the next
    // answer is to be written.
    std::fseek(diagnostics_, 0, SEEK_END);
    QVERIFY(written.endsWith(QLatin1Char('\n')));
    QVERIFY(written.contains(QStringLiteral("\"KayitNo\":%1").arg(response.KayitNo)));

    const QJsonObject request = lastRequest();
    QCOMPARE(request["path"].toString(), QStringLiteral("etkinlikresim/etkinlikresimuncompress"));
    QCOMPARE(request["headers"].toObject()["auth_token"].toString(),
             QString::fromStdString(*user.Token));
    QCOMPARE(request["headers"].toObject()["content-type"].toString(),
             QStringLiteral("application/json; charset=utf-8"));

    // The service's own view is compared with the list fetched before the upload: exactly one
    // photo more.
    const QJsonObject info = service_->eventInfo(event.EtkinlikId);
    QCOMPARE(info["YuklenenResimSayisi"].toInteger(), event.YuklenenResimSayisi + 1);
    bool found = false;
    for (const QJsonValue& photo : info["photos"].toArray()) {
        if (photo["KayitNo"].toInteger() == response.KayitNo) {
            found = true;
            // The service reports the size of the decoded photo, so this shows that the base64
            // text arrived whole.
            QCOMPARE(photo["size"].toInteger(), qint64(jpeg.size()));
            QCOMPARE(photo["DosyaAdi"].toString(), QStringLiteral("../../a.b.jpg"));
        }
    }
    // Without this the checks inside the loop could be skipped unnoticed, if no photo had the
    // number from the answer.
    QVERIFY(found);
}

// The service's refusal of a photo is an answer and not an exception: the response decodes, with
// BasariDurumu false and a message.
void TestServiceClient::uploadRefusedPhotoDecodes() {
    blockingWait(login_->login(
        LoginRequest{service_->demoUser().toStdString(), service_->demoPassword().toStdString()}));
    // Copied out, because the vector that holds the event is a temporary which ends with this
    // statement.
    const EventModel event = blockingWait(events_->getEvents()).front();
    // Begins like a GIF. It is sent as valid base64 with the right size, so what is wrong is the
    // content alone.
    const QByteArray notJpeg = "GIF89a not a photo";
    const PhotoUploadResponse response = blockingWait(events_->uploadPhoto(
        PhotoUploadRequest::forPhoto(event.EtkinlikId, event.EtkinlikDizini, "x.jpg",
                                     notJpeg.size(), notJpeg.toBase64().toStdString())));
    QVERIFY(!response.BasariDurumu);
    QVERIFY(!response.Mesaj.empty());
    QCOMPARE(service_->eventInfo(event.EtkinlikId)["YuklenenResimSayisi"].toInteger(),
             event.YuklenenResimSayisi);
}

// The answer must be in the diagnostics file even though decoding it fails, so uploadPhoto has to
// write it before it looks for KayitNo. No login is needed, as the fault answers the request.
void TestServiceClient::uploadAnswerWithoutKayitNoIsWrittenThenFails() {
    QJsonObject fault = rule("POST", "etkinlikresim/etkinlikresimuncompress");
    fault["status"] = 200;
    fault["contentType"] = "text/plain";
    fault["body"] = R"({"BasariDurumu":true,"Mesaj":"tamam"})";
    QVERIFY(service_->setFaults({fault}));
    // Puts the position at the end of the file, so that ftell gives the length of what earlier
    // uploads wrote.
    std::fseek(diagnostics_, 0, SEEK_END);
    const long before = std::ftell(diagnostics_);
    // AA== is the base64 of a single byte, which agrees with the size of 1.
    QCOMPARE(
        outcomeOf(events_->uploadPhoto(PhotoUploadRequest::forPhoto(1, "d", "a.jpg", 1, "AA=="))),
        QStringLiteral("type"));
    // The answer is written exactly as it came, followed by one line feed.
    QCOMPARE(readAll(diagnostics_).mid(before),
             QStringLiteral("{\"BasariDurumu\":true,\"Mesaj\":\"tamam\"}\n"));
    std::fseek(diagnostics_, 0, SEEK_END);
}

// Sockets and the service process need an event loop, which this main provides without a GUI;
// QImage works without one.
QTEST_GUILESS_MAIN(TestServiceClient)
#include "tst_service_client.moc"
