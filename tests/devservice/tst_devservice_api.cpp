// The three API endpoints of the dev service over real HTTPS: login, event list, photo upload.
#include "dev_service_process.h"
#include "upload_body.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

using snapvane::testsupport::DevServiceProcess;
using snapvane::testsupport::HttpAnswer;
using namespace devservice_test;

namespace {
// Starts one dev service process, logs in once as the demo user and sends it requests as a client
// would, then compares the JSON answers with what the service reports having stored. Requests go
// through post and getEvents, which add the token header, and answers are unwrapped by record, so
// a check need not care which of the two answer styles came. The service, its data and the demo
// token are shared by the tests, so photos, accounts and settings left by one test are still there
// for the next.
const QByteArray jsonType = "application/json; charset=utf-8";
const QByteArray uploadPath = "api/etkinlikresim/etkinlikresimuncompress";
} // namespace

// Qt Test runs the slots in the order of declaration, and some rely on it. eventListShape needs a
// demo event without photos, so it must come before upload, which stores one in event 3.
// databaseAndFilesAgree comes after the uploads so that it has their files to compare.
class TestDevServiceApi : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<DevServiceProcess> service_;
    QString token_;

    // An empty token leaves the header out altogether, which is how the tests send a request
    // without a login.
    HttpAnswer post(const QString& path, const QByteArray& body, const QString& token) {
        QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", jsonType}};
        if (!token.isEmpty())
            headers.append({"AUTH_TOKEN", token.toUtf8()});
        return service_->send("POST", path, body, headers);
    }
    // The default query asks for status 4 only; pass an empty query to list events of any status.
    HttpAnswer getEvents(const QString& token, const QString& query = "?EtkinlikDurumId=4") {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!token.isEmpty())
            headers.append({"AUTH_TOKEN", token.toUtf8()});
        return service_->send("GET", "api/etkinlik" + query, {}, headers);
    }
    QJsonArray demoEvents() { return record(getEvents(token_).body).value("Veri").toArray(); }
    // Fetches the list anew on each call and returns -1 when no title matches exactly.
    qint64 eventWithTitle(const QString& title) {
        for (const auto& e : demoEvents())
            if (e.toObject().value("EtkinlikBaslik").toString() == title)
                return e.toObject().value("EtkinlikId").toInteger();
        return -1;
    }

  private slots:
    // A failure here keeps Qt Test from running the other slots, so they can rely on a running
    // service and a non-empty token_.
    void initTestCase() {
        service_ = std::make_unique<DevServiceProcess>();
        QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
        token_ = service_->loginDemo();
        QVERIFY(!token_.isEmpty());
    }

    void login_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right password")
            << QByteArray(R"({"eposta":"demo@snapvane.test","sifre":"snapvane-demo"})") << true;
        // Only the last character is missing, so a comparison that stopped at the shorter length
        // would wrongly accept it.
        QTest::newRow("wrong password")
            << QByteArray(R"({"eposta":"demo@snapvane.test","sifre":"snapvane-dem"})") << false;
        // User names are compared with case, so the right password does not help here.
        QTest::newRow("user name differs in case")
            << QByteArray(R"({"eposta":"DEMO@snapvane.test","sifre":"snapvane-demo"})") << false;
        QTest::newRow("unknown user")
            << QByteArray(R"({"eposta":"nobody@snapvane.test","sifre":"snapvane-demo"})") << false;
        QTest::newRow("empty fields") << QByteArray(R"({"eposta":"","sifre":""})") << false;
        QTest::newRow("password missing")
            << QByteArray(R"({"eposta":"demo@snapvane.test"})") << false;
        // A value of the wrong JSON type must get an ordinary refusal, like a wrong password.
        QTest::newRow("password not a string")
            << QByteArray(R"({"eposta":"demo@snapvane.test","sifre":123})") << false;
        QTest::newRow("not JSON") << QByteArray("eposta=demo") << false;
    }
    void login() {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        const HttpAnswer answer = post("api/kullanici/login", body, {});
        // Asks only that an HTTP answer arrived; refused logins are not held to a particular
        // status here.
        QVERIFY2(answer.status > 0, qPrintable(answer.errorString));
        const QJsonObject user = record(answer.body);
        QVERIFY2(!user.isEmpty(), answer.body.constData());
        // The default is the opposite of what is expected, so a missing or non-boolean member
        // fails the row: for an accepted login it reads as false, for a refused one as true.
        QCOMPARE(user.value("BasariDurumu").toBool(!accepted), accepted);
        // Every answer carries a valid update time, so a strict client decodes refusals too.
        QVERIFY(
            QDateTime::fromString(user.value("SonGuncellenmeZamani").toString(), Qt::ISODateWithMs)
                .isValid());
        if (accepted) {
            QVERIFY(QRegularExpression("^[0-9a-f]{64}$")
                        .match(user.value("Token").toString())
                        .hasMatch());
            QCOMPARE(user.value("EPosta").toString(), QString("demo@snapvane.test"));
            const QJsonArray permissions = user.value("YetkiList").toArray();
            QVERIFY(!permissions.isEmpty());
            // Both identifiers must be JSON numbers; the same digits sent as a string would fail.
            QVERIFY(permissions.at(0).toObject().value("KontrolNoktasiId").isDouble());
            QVERIFY(permissions.at(0).toObject().value("Suid").isDouble());
            QVERIFY(!answer.body.contains("snapvane-demo")); // the password never comes back
        } else {
            QVERIFY(!user.contains("Token"));
            QVERIFY(!user.value("Mesaj").toString().isEmpty());
        }
    }

    // A second login must give a new token without ending the first session, since token_ serves
    // the remaining tests.
    void tokensAreFreshPerLogin() {
        const QString second = service_->loginDemo();
        QVERIFY(!second.isEmpty());
        QVERIFY(second != token_);
        // Both stay valid.
        QCOMPARE(record(getEvents(second).body).value("Veri").toArray().size(), 3);
        QCOMPARE(record(getEvents(token_).body).value("Veri").toArray().size(), 3);
    }

    void answerStyles_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<char>("firstByte");
        // A plain JSON object begins with a brace; the other style wraps the same text in a JSON
        // string, which begins with a quote.
        QTest::newRow("text") << "text" << QByteArray("text/plain; charset=utf-8") << '{';
        QTest::newRow("jsonstring")
            << "jsonstring" << QByteArray("application/json; charset=utf-8") << '"';
    }
    void answerStyles() {
        QFETCH(QString, style);
        QFETCH(QByteArray, contentType);
        QFETCH(char, firstByte);
        QVERIFY(service_->setAnswerStyle(style));
        // One answer from each endpoint. The login has a wrong password and the upload lacks its
        // fields, so refusals are shown to follow the style as well.
        for (const HttpAnswer& answer :
             {getEvents(token_),
              post("api/kullanici/login", R"({"eposta":"demo@snapvane.test","sifre":"x"})", {}),
              post(uploadPath, "{}", token_)}) {
            QCOMPARE(answer.contentType, contentType);
            QCOMPARE(answer.body.at(0), firstByte);
            QVERIFY(!record(answer.body).isEmpty());
        }
        // The style is a setting of the shared service, so it is put back for the tests that
        // follow.
        QVERIFY(service_->setAnswerStyle("alternate"));
    }

    // Expects the order A, B, A without fixing which style A is, so the number of requests sent
    // earlier does not matter.
    void alternateStyleSwitchesEveryAnswer() {
        QVERIFY(service_->setAnswerStyle("alternate"));
        const QByteArray first = getEvents(token_).contentType;
        const QByteArray second = getEvents(token_).contentType;
        const QByteArray third = getEvents(token_).contentType;
        QVERIFY(first != second);
        QCOMPARE(third, first);
    }

    void eventListShape() {
        // The byte searches below need the plain style: inside a JSON string the quotes would be
        // escaped and a search for "EtkinlikId": would find nothing.
        QVERIFY(service_->setAnswerStyle("text"));
        const HttpAnswer answer = getEvents(token_);
        QVERIFY(service_->setAnswerStyle("alternate"));
        const QJsonObject list = record(answer.body);
        const QJsonArray events = list.value("Veri").toArray();
        QCOMPARE(events.size(), 3);
        QCOMPARE(list.value("ToplamKayitSayisi").toInteger(), 3);

        const QStringList members{"EtkinlikId",
                                  "EtkinlikSahibiId",
                                  "EtkinlikBaslik",
                                  "EtkinlikBaslangicTarihi",
                                  "EtkinlikBitisTarihi",
                                  "YuklenenResimSayisi",
                                  "EtkinlikDizini",
                                  "Kredi",
                                  "Karekod",
                                  "AdSoyad"};
        // Each flag needs just one event to set it, so the demo data must keep a Turkish title, a
        // title of over 100 characters and an event without photos.
        bool turkish = false, longTitle = false, empty = false;
        for (const auto& value : events) {
            const QJsonObject e = value.toObject();
            for (const QString& m : members) {
                QVERIFY2(e.contains(m) && !e.value(m).isNull(), qPrintable(m));
            }
            const qint64 id = e.value("EtkinlikId").toInteger();
            // The link is the base address with the fragment appended directly, with no separator
            // added, and ends in the event's own number.
            QCOMPARE(e.value("Karekod").toString(),
                     service_->webFrontEndBaseUrl().toString() +
                         "#/etkinlik/etkinlikekleguncelle;id=" + QString::number(id));
            const QString title = e.value("EtkinlikBaslik").toString();
            // Both letters, U+011F and U+015E, must be in the same title; they show that text
            // outside Latin-1 survives the trip.
            turkish |= title.contains(QChar(0x011F)) && title.contains(QChar(0x015E));
            longTitle |= title.size() > 100;
            empty |= e.value("YuklenenResimSayisi").toInteger() == 0;
            QVERIFY(!e.value("EtkinlikDizini").toString().isEmpty());
            QVERIFY(
                QDateTime::fromString(e.value("EtkinlikBaslangicTarihi").toString(), Qt::ISODate)
                    .isValid());
            // Integers go out as integer literals, the credit as a real literal.
            QVERIFY(answer.body.contains("\"EtkinlikId\":" + QByteArray::number(id) + ","));
        }
        QVERIFY(turkish);
        QVERIFY(longTitle);
        QVERIFY(empty);
        QVERIFY(QRegularExpression(R"("Kredi":\d+\.\d+,)")
                    .match(QString::fromUtf8(answer.body))
                    .hasMatch());
        // The match above is satisfied by a single event; this one rules out an integer literal in
        // any other.
        QVERIFY(!QRegularExpression(R"("Kredi":\d+,)")
                     .match(QString::fromUtf8(answer.body))
                     .hasMatch());
        // A whole amount is the telling case: a writer that drops a zero fraction would send 25 in
        // place of 25.0.
        QVERIFY(answer.body.contains("\"Kredi\":25.0,"));
    }

    void eventListNeedsToken_data() {
        QTest::addColumn<QString>("token");
        QTest::newRow("no token") << QString();
        // Has the shape login promises, 64 hexadecimal digits, so a check of the format alone
        // would let it through.
        QTest::newRow("unknown token") << QString(64, 'a');
    }
    void eventListNeedsToken() {
        QFETCH(QString, token);
        const QJsonObject answer = record(getEvents(token).body);
        QVERIFY(!answer.contains("Veri"));
        // The default of true makes a missing member fail; only an explicit false passes.
        QCOMPARE(answer.value("BasariDurumu").toBool(true), false);
    }

    void eventListFiltersOwnerAndStatus() {
        const QJsonObject other =
            service_->createUser("other@snapvane.test", "other-password", {"Someone else's party"});
        QVERIFY(!other.isEmpty());
        // Goes through the admin call directly because each event needs its own status, one 4 and
        // one 5; the default query must then return only the first, and the empty query both.
        const HttpAnswer created = service_->admin(
            "POST", "users",
            R"({"eposta":"status@snapvane.test","sifre":"pw","events":[{"EtkinlikBaslik":"Open","EtkinlikDurumId":4},{"EtkinlikBaslik":"Closed","EtkinlikDurumId":5}]})");
        QCOMPARE(created.status, 200);
        const HttpAnswer login =
            post("api/kullanici/login", R"({"eposta":"status@snapvane.test","sifre":"pw"})", {});
        const QString token = record(login.body).value("Token").toString();
        QVERIFY(!token.isEmpty());
        const QJsonArray open = record(getEvents(token).body).value("Veri").toArray();
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.at(0).toObject().value("EtkinlikBaslik").toString(), QString("Open"));
        QCOMPARE(record(getEvents(token, "").body).value("Veri").toArray().size(), 2);
        // The demo account still sees only its own three.
        QCOMPARE(demoEvents().size(), 3);
    }

    void upload_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("reason"); // a word the refusal message must contain

        const QByteArray jpeg = makeJpeg();
        const qint64 id = 3; // the demo event without photos
        QTest::newRow("valid") << uploadBody(id, "IMG_0412.jpg", jpeg) << true << true << "";
        QTest::newRow("no token") << uploadBody(id, "a.jpg", jpeg) << false << false
                                  << "AUTH_TOKEN";
        // The extra argument fills one of the two Base64 fields with another picture. Both are
        // valid JPEGs, so only the comparison between the fields can refuse it.
        QTest::newRow("Base64 fields differ")
            << uploadBody(id, "a.jpg", jpeg, -1, makeJpeg(320, 200, Qt::red).toBase64()) << true
            << false << "differ";
        QByteArray broken = jpeg.toBase64();
        broken[10] = '*';
        // The broken text goes into both fields, one by the argument and the other by the
        // replacement. Otherwise the fields would differ and the row could be refused for that
        // instead.
        QTest::newRow("invalid Base64")
            << uploadBody(id, "a.jpg", jpeg, -1, broken).replace(jpeg.toBase64(), broken) << true
            << false << "Base64";
        QTest::newRow("size one too small")
            << uploadBody(id, "a.jpg", jpeg, jpeg.size() - 1) << true << false << "FotografBoyutu";
        QTest::newRow("not a JPEG")
            << uploadBody(id, "a.jpg", QByteArray("\x89PNG\r\n\x1a\n")) << true << false << "JPEG";
        // Empty text is valid Base64 for zero bytes, so the refusal has to come from the JPEG
        // check.
        QTest::newRow("empty photo")
            << uploadBody(id, "a.jpg", QByteArray()) << true << false << "JPEG";
        QTest::newRow("unknown event")
            << uploadBody(999999, "a.jpg", jpeg) << true << false << "does not belong";
        // 3.0 equals 3 as a number, but the service wants an integer literal, so the refusal must
        // name the field.
        QTest::newRow("EtkinlikId as real")
            << uploadBody(id, "a.jpg", jpeg).replace("\"EtkinlikId\":3", "\"EtkinlikId\":3.0")
            << true << false << "EtkinlikId";
        QTest::newRow("DosyaBase64 missing")
            << QByteArray(R"({"EtkinlikId":3,"DosyaAdi":"a.jpg","FotografBoyutu":3})") << true
            << false << "required";
        QTest::newRow("not JSON") << QByteArray("{\"EtkinlikId\":3,") << true << false << "JSON";
        // Well-formed JSON of the wrong kind, which must be told apart from text that does not
        // parse.
        QTest::newRow("JSON array") << QByteArray("[1,2]") << true << false << "object";
    }
    // Each row compares event 3 before and after: an accepted upload raises the count and the
    // photo list by exactly one, a refused one leaves both alone. The count is read afresh per
    // row, so accepted rows do not disturb later ones.
    void upload() {
        QFETCH(QByteArray, body);
        QFETCH(bool, withToken);
        QFETCH(bool, accepted);
        QFETCH(QString, reason);
        const qint64 before = service_->eventInfo(3).value("YuklenenResimSayisi").toInteger();
        const HttpAnswer answer = post(uploadPath, body, withToken ? token_ : QString());
        QVERIFY2(answer.status > 0, qPrintable(answer.errorString));
        const QJsonObject result = record(answer.body);
        QVERIFY2(result.contains("BasariDurumu") && result.contains("Mesaj") &&
                     result.contains("KayitNo"),
                 answer.body.constData());
        QCOMPARE(result.value("BasariDurumu").toBool(), accepted);
        const QJsonObject info = service_->eventInfo(3);
        QCOMPARE(info.value("YuklenenResimSayisi").toInteger(), before + (accepted ? 1 : 0));
        QCOMPARE(info.value("photos").toArray().size(), before + (accepted ? 1 : 0));
        if (accepted) {
            QVERIFY(result.value("KayitNo").toInteger() > 0);
            QCOMPARE(answer.status, 200);
        } else {
            // The reason shows that the row was refused on its intended ground and not by some
            // other check.
            QVERIFY2(result.value("Mesaj").toString().contains(reason),
                     qPrintable(result.value("Mesaj").toString()));
            QVERIFY(answer.status >= 400);
        }
    }

    // The token is valid and the event exists, so ownership is the only ground for refusal; the
    // foreign event must still have no photos afterwards.
    void uploadToSomeoneElsesEventIsRefused() {
        const QJsonObject other =
            service_->createUser("owner2@snapvane.test", "pw2", {"Not yours"});
        const qint64 foreign = other.value("EtkinlikIdleri").toArray().at(0).toInteger();
        QVERIFY(foreign > 0);
        const HttpAnswer answer =
            post(uploadPath, uploadBody(foreign, "a.jpg", makeJpeg()), token_);
        QCOMPARE(record(answer.body).value("BasariDurumu").toBool(true), false);
        QCOMPARE(service_->eventInfo(foreign).value("YuklenenResimSayisi").toInteger(), 0);
    }

    // The sent name and folder try to steer where the file lands. The name must come back
    // unchanged in the record, while the path on disk follows the event number and a generated
    // name.
    void uploadedFileKeepsItsBytesUnderAGeneratedName_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("folder");
        QTest::newRow("parent folders") << "../../../escaped.jpg"
                                        << "../../escaped-folder";
        QTest::newRow("absolute paths") << "/tmp/snapvane-escaped.jpg"
                                        << "/tmp";
        QTest::newRow("Turkish name") << QString::fromUtf8("Çiçek şölen ığ.JPG") << "x";
    }
    void uploadedFileKeepsItsBytesUnderAGeneratedName() {
        QFETCH(QString, fileName);
        QFETCH(QString, folder);
        const qint64 event = eventWithTitle("Spring Team Day 2026");
        const QByteArray jpeg = makeJpeg(200, 150, QColor(10, 200, 90));
        const HttpAnswer answer =
            post(uploadPath, uploadBody(event, fileName, jpeg, -1, {}, folder), token_);
        const QJsonObject result = record(answer.body);
        QVERIFY2(result.value("BasariDurumu").toBool(), answer.body.constData());
        const qint64 recordNumber = result.value("KayitNo").toInteger();

        QJsonObject stored;
        // The rows share one event, so the photo is found by the record number from its own
        // answer, not by its place in the list.
        for (const auto& p : service_->eventInfo(event).value("photos").toArray())
            if (p.toObject().value("KayitNo").toInteger() == recordNumber)
                stored = p.toObject();
        QCOMPARE(stored.value("DosyaAdi").toString(), fileName);
        const QFileInfo file(stored.value("file").toString());
        QCOMPARE(file.absolutePath(),
                 QDir(service_->dataDir()).filePath("photos/" + QString::number(event)));
        // The extension is lower case even when the sent name ends in .JPG, as in the Turkish row.
        QVERIFY(QRegularExpression("^[0-9a-f]{24}\\.jpg$").match(file.fileName()).hasMatch());
        QFile bytes(file.filePath());
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        QCOMPARE(bytes.readAll(), jpeg);
        QVERIFY(!QFileInfo::exists("/tmp/snapvane-escaped.jpg"));
        // Three steps up from photos/<event> pass photos and the data folder and end beside the
        // latter, which is where the first row's name would have led.
        QVERIFY(!QFileInfo::exists(QDir(service_->dataDir()).filePath("../escaped.jpg")));
    }

    void databaseAndFilesAgree() {
        // Every stored photo has its file with the recorded size, and nothing else lies there.
        int files = 0;
        // Hidden files are counted too, so a leftover under a dotted name would also upset the
        // total.
        QDirIterator it(QDir(service_->dataDir()).filePath("photos"), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++files;
        }
        int recorded = 0;
        for (const auto& e : demoEvents()) {
            const QJsonObject info =
                service_->eventInfo(e.toObject().value("EtkinlikId").toInteger());
            const QJsonArray photos = info.value("photos").toArray();
            QCOMPARE(info.value("YuklenenResimSayisi").toInteger(), photos.size());
            for (const auto& p : photos) {
                QCOMPARE(p.toObject().value("sizeOnDisk").toInteger(),
                         p.toObject().value("size").toInteger());
                ++recorded;
            }
        }
        // Only the demo user's events are added up, so this holds as long as no other account has
        // stored a photo; the uploads to foreign events above are refused.
        QCOMPARE(files, recorded);
    }

    void oversizedBodyIsRefusedAndServiceLives() {
        // Just over the 64 MiB limit: read, refused with a clear answer, nothing stored.
        QByteArray body(64 * 1024 * 1024 + 16, ' ');
        // An empty object followed by spaces is still valid JSON, so the 413 and the limit in the
        // message show that size decided, not parsing.
        body.replace(0, 2, "{}");
        const qint64 before = service_->eventInfo(3).value("YuklenenResimSayisi").toInteger();
        const HttpAnswer answer = post(uploadPath, body, token_);
        QCOMPARE(answer.status, 413);
        const QJsonObject result = record(answer.body);
        QCOMPARE(result.value("BasariDurumu").toBool(true), false);
        QVERIFY(result.value("Mesaj").toString().contains("64 MiB"));
        QCOMPARE(service_->eventInfo(3).value("YuklenenResimSayisi").toInteger(), before);
        // A running process is not enough; the event list must also still be answered after the
        // large body.
        QVERIFY(service_->isRunning());
        QCOMPARE(demoEvents().size(), 3);
    }

    void unknownApiPathAnswersRefusal() {
        const HttpAnswer answer = service_->send("GET", "api/etkinlik/../kullanici");
        // Either status will do for a path with a parent step; the plain unknown path below must
        // give 404 and a JSON refusal.
        QVERIFY(answer.status == 404 || answer.status == 400);
        const HttpAnswer other = service_->send("GET", "api/nothing-here");
        QCOMPARE(other.status, 404);
        QCOMPARE(record(other.body).value("BasariDurumu").toBool(true), false);
    }
};

QTEST_GUILESS_MAIN(TestDevServiceApi)
#include "tst_devservice_api.moc"
