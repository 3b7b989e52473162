// An upload run whose connection drops under one photo: the run stops at that photo, the photo
// reached the service once (never again behind the user's back, so the event holds no second
// copy), and the end report names the photo and why it was not sent again. Checked from outside:
// the command's exit code and error stream, the service's request log and stored photos. The run's
// uploads share one kept-alive connection; when the service closes it, the next photo goes out
// once on a new one, or the run stops at it if the close met it on its way.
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
    void droppedUploadStopsTheRun_data();
    void droppedUploadStopsTheRun();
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

void TestCliUploadFaults::droppedUploadStopsTheRun_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("secondStored"); // copies of the second photo the service kept

    QTest::newRow("read, then dropped before acting on it") << QJsonObject{{"drop", true}} << 0;
    QTest::newRow("stored, then dropped before answering")
        << QJsonObject{{"handleThenDrop", true}} << 1;
}

void TestCliUploadFaults::droppedUploadStopsTheRun() {
    QFETCH(QJsonObject, fault);
    QFETCH(int, secondStored);

    // The first upload passes (a rule that only waits), the second meets the fault; the rule
    // stays in force, so any repetition of that request would meet it again.
    fault["times"] = 0;
    fault = uploadRule(fault);
    const QJsonObject pass = uploadRule({{"delayMs", 1}});
    QVERIFY(service_->clearRequests());
    QVERIFY(service_->setFaults({pass, fault}));
    const QJsonArray storedBefore = service_->eventInfo(eventId_)["photos"].toArray();

    QProcess cli;
    QVERIFY(startCli(cli, uploadArgs(*service_, eventId_, folder_->path())));
    QVERIFY(cli.waitForFinished(120000));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY(service_->clearFaults());

    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QVERIFY2(cli.exitCode() != 0, qPrintable(err));
    // The end report names the photo the run stopped at (the second one sent, whichever the
    // listing put second) and that it was not sent again.
    QString stoppedAt;
    for (const QString& line : err.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("not sent again")))
            for (const QString& name : photos_)
                if (line.contains(name))
                    stoppedAt = name;
    QVERIFY2(!stoppedAt.isEmpty(), qPrintable(err));
    // Lost after it went out: no waiting for the service, the run stops at once.
    QVERIFY2(!err.contains(QLatin1String("No connection to the service since")), qPrintable(err));

    // Two uploads reached the service, each body once: nothing was sent twice and the third
    // photo was never sent.
    QHash<QString, int> bodies;
    int uploads = 0;
    for (const QJsonValue entry : service_->requests()) {
        if (entry["path"].toString() != uploadPath())
            continue;
        ++uploads;
        ++bodies[entry["bodyDigest"].toString()];
    }
    QCOMPARE(uploads, 2);
    QCOMPARE(bodies.size(), 2);

    // The photo before it is kept once, the one it stopped at as often as the service acted on
    // it, the last one never.
    QHash<QString, int> stored;
    for (const QJsonValue photo : service_->eventInfo(eventId_)["photos"].toArray())
        ++stored[photo["DosyaAdi"].toString()];
    for (const QJsonValue photo : storedBefore)
        --stored[photo["DosyaAdi"].toString()];
    QCOMPARE(stored.value(stoppedAt), secondStored);
    int keptOnce = 0, neverSent = 0;
    for (const QString& name : photos_) {
        if (name == stoppedAt)
            continue;
        keptOnce += stored.value(name) == 1;
        neverSent += stored.value(name) == 0;
    }
    QCOMPARE(keptOnce, 1);
    QCOMPARE(neverSent, 1);

    // The work folder is left empty, as after any stopped run.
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
    QTest::addColumn<bool>("finishes");

    // Closed before the next photo goes: that one goes on a new connection, once.
    QTest::newRow("closed between two uploads") << 0 << true;
    // Closed while the next photo is already on its way into it, unread: the run stops there
    // with the reason, and that photo is not sent again.
    QTest::newRow("closed under the next upload") << 1500 << false;
}

void TestCliUploadFaults::keptAliveConnectionClosed() {
    QFETCH(int, closeDelayMs);
    QFETCH(bool, finishes);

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

    if (finishes) {
        QVERIFY2(cli.exitCode() == 0, qPrintable(err));
        for (const QString& name : photos_)
            QCOMPARE(stored.value(name), 1);
        QCOMPARE(ports.size(), photos_.size());
        QVERIFY(ports[1] != ports[0]);
    } else {
        QVERIFY2(cli.exitCode() != 0, qPrintable(err));
        QVERIFY2(err.contains(QLatin1String("not sent again")), qPrintable(err));
        // Only the first photo was read and kept; the one the close met was never read.
        QCOMPARE(ports.size(), 1);
        int kept = 0;
        for (const QString& name : photos_)
            kept += stored.value(name);
        QCOMPARE(kept, 1);
    }
}

QTEST_GUILESS_MAIN(TestCliUploadFaults)
#include "tst_cli_upload_faults.moc"
