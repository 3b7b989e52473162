// An upload run whose connection drops under one photo: the event's photo count settles it once
// the service answers again. Not stored, it is sent again; stored, it is not; a count that moved
// otherwise or cannot be read leaves it in doubt, never sent a second time. Checked from outside:
// the command's exit code and error stream, the service's request log and stored photos. The run's
// uploads share one kept-alive connection; when the service closes it, the next photo arrives
// once, on a new connection.
#include "cli_run.h"
#include "imaging_fixtures.h"

#include "app/service/blocking_wait.h"
#include "app/settings/cache_manager.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using snapvane::service::blockingWait;
using snapvane::settings::CacheManager;
using namespace snapvane::testsupport;
namespace fixtures = snapvane::imaging::testing;

class TestCliUploadFaults : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void droppedUploadSettledByTheCount_data();
    void droppedUploadSettledByTheCount();
    void uploadsShareOneConnection();
    void keptAliveConnectionClosed_data();
    void keptAliveConnectionClosed();

  private:
    std::unique_ptr<DevServiceProcess> service_;
    std::unique_ptr<QTemporaryDir> folder_;
    qint64 eventId_ = 0;
    QStringList photos_;
};

void TestCliUploadFaults::initTestCase() {
    service_ = std::make_unique<DevServiceProcess>();
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
    const QString token = service_->loginDemo();
    QVERIFY(!token.isEmpty());
    blockingWait(CacheManager::instance().saveToken(token));
    // An event of its own, so that every stored photo comes from this test.
    const QJsonObject user =
        service_->createUser(QStringLiteral("faults@snapvane.test"), QStringLiteral("faults-pass"),
                             {QStringLiteral("Dropped connections")});
    QVERIFY(!user.isEmpty());
    const QString ownToken = [&] {
        const auto answer =
            service_->send("POST", QStringLiteral("api/kullanici/login"),
                           R"({"eposta":"faults@snapvane.test","sifre":"faults-pass"})");
        QByteArray body = answer.body;
        if (body.startsWith('"')) // the record may come as a JSON string
            body = QJsonDocument::fromJson("[" + body + "]")[0].toString().toUtf8();
        return QJsonDocument::fromJson(body)["Token"].toString();
    }();
    QVERIFY(!ownToken.isEmpty());
    blockingWait(CacheManager::instance().saveToken(ownToken));
    eventId_ = user["EtkinlikIdleri"].toArray().at(0).toInteger();

    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    const std::filesystem::path dir(folder_->path().toStdString());
    int seed = 1;
    for (const char* name : {"a-first.jpg", "b-second.jpg", "c-third.jpg"}) {
        fixtures::writeFile(dir / name,
                            fixtures::encodeJpeg(fixtures::photoPixels(640, 480, seed++), {}));
        photos_ << QString::fromLatin1(name);
    }
}

void TestCliUploadFaults::droppedUploadSettledByTheCount_data() {
    QTest::addColumn<QJsonObject>("fault");
    // Rules for the event list after the two reads before the drop (at the start and before the
    // first photo), so that the read while settling meets them.
    QTest::addColumn<QJsonObject>("countFault");
    QTest::addColumn<int>("secondStored"); // copies of the second photo the service kept
    QTest::addColumn<int>("secondSent");   // times its body reached the service
    QTest::addColumn<QString>("report");   // a line of the end report
    QTest::addColumn<int>("exitCode");

    QTest::newRow("read, then dropped before acting on it: count unchanged, sent again")
        << QJsonObject{{"drop", true}} << QJsonObject() << 1 << 2 << QString() << 0;
    QTest::newRow("stored, then dropped before answering: count grown by one, not sent again")
        << QJsonObject{{"handleThenDrop", true}} << QJsonObject() << 1 << 1
        << QStringLiteral("Lost on the way, but stored:") << 0;
    QTest::newRow("stored with another upload at once: count grown by two, in doubt")
        << QJsonObject{{"handleThenDrop", true}, {"handleTimes", 2}} << QJsonObject() << 2 << 1
        << QStringLiteral("In doubt, not sent again") << 5;
    QTest::newRow("count unreadable: in doubt")
        << QJsonObject{{"drop", true}} << QJsonObject{{"status", 500}, {"body", "down"}} << 0 << 1
        << QStringLiteral("the event's photo count could not be read") << 5;
}

void TestCliUploadFaults::droppedUploadSettledByTheCount() {
    QFETCH(QJsonObject, fault);
    QFETCH(QJsonObject, countFault);
    QFETCH(int, secondStored);
    QFETCH(int, secondSent);
    QFETCH(QString, report);
    QFETCH(int, exitCode);

    // The first upload passes, the second meets the fault once.
    QJsonArray rules{uploadRule({{"delayMs", 1}}), uploadRule(fault)};
    if (!countFault.isEmpty()) {
        const QJsonObject pass{{"method", "GET"}, {"path", "etkinlik"}, {"delayMs", 1}, {"times", 2}};
        countFault["method"] = QStringLiteral("GET");
        countFault["path"] = QStringLiteral("etkinlik");
        rules << pass << countFault;
    }
    QVERIFY(service_->clearRequests());
    QVERIFY(service_->setFaults(rules));
    const QJsonArray storedBefore = service_->eventInfo(eventId_)["photos"].toArray();

    QProcess cli;
    QVERIFY(startCli(cli, uploadArgs(*service_, eventId_, folder_->path())));
    QVERIFY(cli.waitForFinished(120000));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY(service_->clearFaults());

    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QVERIFY2(cli.exitCode() == exitCode, qPrintable(err));
    if (!report.isEmpty())
        QVERIFY2(err.contains(report), qPrintable(err));
    else
        QVERIFY2(!err.contains(QLatin1String("In doubt")), qPrintable(err));

    // The second upload (whichever photo the listing put second) reached the service as often
    // as the count allowed; the others once each.
    QStringList order;
    QHash<QString, int> bodies;
    for (const QJsonValue entry : service_->requests()) {
        if (entry["path"].toString() != uploadPath())
            continue;
        const QString digest = entry["bodyDigest"].toString();
        if (!bodies.contains(digest))
            order << digest;
        ++bodies[digest];
    }
    QCOMPARE(order.size(), photos_.size());
    QCOMPARE(bodies.value(order[1]), secondSent);
    QCOMPARE(bodies.value(order[0]), 1);
    QCOMPARE(bodies.value(order[2]), 1);

    QHash<QString, int> stored;
    for (const QJsonValue photo : service_->eventInfo(eventId_)["photos"].toArray())
        ++stored[photo["DosyaAdi"].toString()];
    for (const QJsonValue photo : storedBefore)
        --stored[photo["DosyaAdi"].toString()];
    QList<int> copies;
    for (const QString& name : photos_)
        copies << stored.value(name);
    std::sort(copies.begin(), copies.end());
    QList<int> expected{1, 1, secondStored};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(copies, expected);

    // The work folder is left empty, as after any run.
    const QDir out(folder_->path() + QStringLiteral("/out"));
    QVERIFY(out.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

namespace {

// The client port of each upload the service read, in arrival order: one port per connection.
QList<int> uploadConnections(DevServiceProcess& service) {
    QList<int> ports;
    for (const QJsonValue entry : service.requests())
        if (entry["path"].toString() == uploadPath())
            ports << entry["clientPort"].toInt();
    return ports;
}

} // namespace

void TestCliUploadFaults::uploadsShareOneConnection() {
    QVERIFY(service_->clearFaults());
    QVERIFY(service_->clearRequests());
    QProcess cli;
    QVERIFY(startCli(cli, uploadArgs(*service_, eventId_, folder_->path())));
    QVERIFY(cli.waitForFinished(120000));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    const QList<int> ports = uploadConnections(*service_);
    QCOMPARE(ports.size(), photos_.size());
    QCOMPARE(QSet<int>(ports.begin(), ports.end()).size(), 1);
}

void TestCliUploadFaults::keptAliveConnectionClosed_data() {
    QTest::addColumn<int>("closeDelayMs"); // after the first photo's answer

    // Closed before the next photo goes: that one goes on a new connection, once.
    QTest::newRow("closed between two uploads") << 0;
    // Closed while the next photo is already on its way into it, unread: the event's count shows
    // it did not arrive, so it goes again on a new connection, and arrives once.
    QTest::newRow("closed under the next upload") << 1500;
}

void TestCliUploadFaults::keptAliveConnectionClosed() {
    QFETCH(int, closeDelayMs);

    QVERIFY(service_->clearRequests());
    QVERIFY(service_->setFaults(
        {uploadRule({{"closeAfterAnswer", true}, {"closeDelayMs", closeDelayMs}})}));
    const QJsonArray storedBefore = service_->eventInfo(eventId_)["photos"].toArray();
    QProcess cli;
    QVERIFY(startCli(cli, uploadArgs(*service_, eventId_, folder_->path())));
    QVERIFY(cli.waitForFinished(120000));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY(service_->clearFaults());

    QHash<QString, int> stored;
    for (const QJsonValue photo : service_->eventInfo(eventId_)["photos"].toArray())
        ++stored[photo["DosyaAdi"].toString()];
    for (const QJsonValue photo : storedBefore)
        --stored[photo["DosyaAdi"].toString()];
    QHash<QString, int> bodies;
    for (const QJsonValue entry : service_->requests())
        if (entry["path"].toString() == uploadPath())
            ++bodies[entry["bodyDigest"].toString()];
    for (const int arrivals : bodies)
        QCOMPARE(arrivals, 1);
    const QList<int> ports = uploadConnections(*service_);

    QVERIFY2(cli.exitCode() == 0, qPrintable(err));
    for (const QString& name : photos_)
        QCOMPARE(stored.value(name), 1);
    QCOMPARE(ports.size(), photos_.size());
    QVERIFY(ports[1] != ports[0]);
}

QTEST_GUILESS_MAIN(TestCliUploadFaults)
#include "tst_cli_upload_faults.moc"
