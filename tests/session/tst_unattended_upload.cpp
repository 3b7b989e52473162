// An upload left to run on its own, through the upload session against the real local photo
// service: the machine is kept awake while photos are being sent (recorded by a stand-in login
// manager or screen saver on the test's own buses) and let go when nothing is; a photo whose
// connection cannot be opened waits for the service and goes once it is back, and Cancel ends
// the wait at once.
#include "dev_service_process.h"
#include "imaging_fixtures.h"
#include "inhibit_stand_in.h"
#include "private_bus.h"

#include "app/i18n/text_lookup.h"
#include "app/i18n/translation_table.h"
#include "app/power/sleep_inhibitor.h"
#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"
#include "app/service/login_service.h"
#include "app/service/network_manager.h"
#include "app/session/upload_session.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <map>

using namespace snapvane;
using namespace std::chrono_literals;
using session::UploadSession;
using testsupport::DevServiceProcess;
using testsupport::InhibitStandIn;

namespace {

QJsonObject uploadRule(QJsonObject rule) {
    rule[QStringLiteral("method")] = QStringLiteral("POST");
    rule[QStringLiteral("path")] = QStringLiteral("etkinlikresim/etkinlikresimuncompress");
    return rule;
}

// Every photo of the test different from every other: the same bytes under another name would be
// passed over as a copy of the photo already uploaded.
void putPhoto(const QString& path) {
    static std::uint32_t seed = 0;
    imaging::testing::writeFile(
        path.toStdString(),
        imaging::testing::encodeJpeg(imaging::testing::photoPixels(320, 240, ++seed)));
}

} // namespace

class TestUnattendedUpload : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void sendingKeepsTheMachineAwake_data();
    void sendingKeepsTheMachineAwake();
    void watchWithNothingWaitingLetsItSleep();
    void screenSaverWhereNoLoginManager();
    void noServiceAtAllChangesNothing();
    void releaseBeforeTheLockArrives_data();
    void releaseBeforeTheLockArrives();
    void linkDownIsWaitedOut();
    void cancelEndsTheWaitAtOnce();

  private:
    std::unique_ptr<UploadSession> openSession();
    std::map<QString, int> storedCounts();
    // Stops the service and starts it again on the same port and data after `downFor`.
    void stopService();
    void restartService();
    QString expectedInhibit() const;

    testsupport::PrivateBus bus_;
    QTemporaryDir dataDir_;
    std::unique_ptr<DevServiceProcess> service_;
    quint16 port_ = 0;
    std::shared_ptr<const service::EventModel> event_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<i18n::TextLookup> texts_;
};

void TestUnattendedUpload::initTestCase() {
    QVERIFY2(bus_.isReady(), qPrintable(bus_.errorText()));
    // Before anything asks for the system bus: this process's system bus is the test's own.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.address().toUtf8());
    QVERIFY(dataDir_.isValid());
    DevServiceProcess::Options options;
    options.dataDir = dataDir_.path();
    service_ = std::make_unique<DevServiceProcess>(options);
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
    port_ = service_->port();
    service::NetworkManager::Options network;
    network.baseUrl = service_->serviceBaseUrl().toString();
    network.extraCaPem = service::NetworkManager::Options::readCaFile(service_->caFile());
    service::NetworkManager::install(std::make_unique<service::NetworkManager>(network));
    const service::UserModel user =
        service::blockingWait(service::LoginService::instance().login(service::LoginRequest{
            service_->demoUser().toStdString(), service_->demoPassword().toStdString()}));
    QVERIFY(user.Token.has_value());
    const std::vector<service::EventModel> events =
        service::blockingWait(service::EventService::instance().getEvents());
    QVERIFY(!events.empty());
    event_ = std::make_shared<const service::EventModel>(events.front());
    texts_ = std::make_unique<i18n::TextLookup>(*i18n::loadLanguageTexts("en"));
}

void TestUnattendedUpload::init() {
    if (!service_ || !service_->isRunning())
        restartService();
    QVERIFY(service_->clearFaults());
    QVERIFY(service_->clearRequests());
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
}

std::unique_ptr<UploadSession> TestUnattendedUpload::openSession() {
    auto session = std::make_unique<UploadSession>(
        [this](const char* key) { return QString::fromStdString(texts_->translate(key)); });
    session->setEvent(event_);
    QSignalSpy counted(session.get(), &UploadSession::resumeCounted);
    if (session->useFolder(folder_->path()))
        return nullptr;
    if (counted.isEmpty() && !counted.wait(10000))
        return nullptr;
    return session;
}

std::map<QString, int> TestUnattendedUpload::storedCounts() {
    std::map<QString, int> counts;
    for (const QJsonValue photo :
         service_->eventInfo(event_->EtkinlikId)[QStringLiteral("photos")].toArray())
        ++counts[photo[QStringLiteral("DosyaAdi")].toString()];
    return counts;
}

void TestUnattendedUpload::stopService() {
    QVERIFY(service_->stop());
}

void TestUnattendedUpload::restartService() {
    DevServiceProcess::Options options;
    options.dataDir = dataDir_.path();
    options.port = port_;
    service_.reset();
    service_ = std::make_unique<DevServiceProcess>(options);
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
}

QString TestUnattendedUpload::expectedInhibit() const {
    return QStringLiteral(
               "Inhibit what=sleep:idle who=Snapvane why=\"Uploading photos to %1\" mode=block "
               "-> lock 1")
        .arg(QString::fromStdString(event_->EtkinlikBaslik));
}

void TestUnattendedUpload::sendingKeepsTheMachineAwake_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("run to its end") << "finished";
    QTest::newRow("run cancelled") << "cancelled";
    QTest::newRow("run stopped by an unreadable answer") << "stopped";
    QTest::newRow("watch with a photo waiting") << "watched";
}

void TestUnattendedUpload::sendingKeepsTheMachineAwake() {
    QFETCH(QString, how);
    InhibitStandIn logind(InhibitStandIn::Kind::loginManager, bus_.address());
    QVERIFY2(logind.isReady(), qPrintable(logind.errorText()));
    const bool watched = how == QLatin1String("watched");
    if (!watched)
        for (int i = 1; i <= 3; ++i)
            putPhoto(folder_->filePath(QStringLiteral("%1_%2.jpg").arg(how).arg(i)));
    QJsonObject slow{{"times", 0}, {"delayMs", 700}};
    if (how == QLatin1String("stopped")) {
        slow[QStringLiteral("contentType")] = QStringLiteral("application/json");
        slow[QStringLiteral("body")] = QStringLiteral("{\"BasariDurumu\":");
    }
    QVERIFY(service_->setFaults({uploadRule(slow)}));
    auto session = openSession();
    QVERIFY(session);
    QSignalSpy ended(session.get(), &UploadSession::runEnded);

    if (watched) {
        session->setKeepWatching(true);
        QVERIFY(logind.staysQuiet(500));
        putPhoto(folder_->filePath(QStringLiteral("arrived.jpg")));
    } else {
        session->startRun(false);
    }
    // Held while the photo is on its way.
    QTRY_VERIFY_WITH_TIMEOUT(session->sleepInhibitor().held(), 15000);
    QVERIFY2(logind.waitFor(1, 0), qPrintable(logind.lines().join('\n')));
    QCOMPARE(logind.lines().first(), expectedInhibit());

    if (how == QLatin1String("cancelled"))
        session->requestCancel();
    if (watched) {
        QTRY_VERIFY_WITH_TIMEOUT(
            session->watchSession() && session->watchSession()->accepted() == 1, 15000);
    } else {
        QVERIFY(ended.wait(30000));
        const upload::RunSummary::End end = session->lastSummary().end;
        QCOMPARE(end, how == QLatin1String("finished")    ? upload::RunSummary::End::finished
                      : how == QLatin1String("cancelled") ? upload::RunSummary::End::cancelled
                                                          : upload::RunSummary::End::stopped);
    }
    // Let go as soon as nothing is being sent; watching goes on without it.
    QVERIFY2(logind.waitFor(1, 1), qPrintable(logind.lines().join('\n')));
    QCOMPARE(logind.lines().last(), QStringLiteral("released lock 1"));
    QVERIFY(!session->sleepInhibitor().held());
    if (watched)
        QVERIFY(session->keepWatching());
}

void TestUnattendedUpload::watchWithNothingWaitingLetsItSleep() {
    InhibitStandIn logind(InhibitStandIn::Kind::loginManager, bus_.address());
    QVERIFY2(logind.isReady(), qPrintable(logind.errorText()));
    putPhoto(folder_->filePath(QStringLiteral("listed.jpg")));
    auto session = openSession();
    QVERIFY(session);
    session->setKeepWatching(true);
    // The listed photo is not new; nothing waits, so nothing is asked.
    QVERIFY(logind.staysQuiet(4000));
    QCOMPARE(logind.inhibits(), 0);
    session->setKeepWatching(false);
}

void TestUnattendedUpload::screenSaverWhereNoLoginManager() {
    InhibitStandIn saver(InhibitStandIn::Kind::screenSaver);
    QVERIFY2(saver.isReady(), qPrintable(saver.errorText()));
    putPhoto(folder_->filePath(QStringLiteral("saver.jpg")));
    QVERIFY(service_->setFaults({uploadRule({{"times", 0}, {"delayMs", 700}})}));
    auto session = openSession();
    QVERIFY(session);
    QSignalSpy ended(session.get(), &UploadSession::runEnded);
    session->startRun(false);
    QVERIFY(ended.wait(30000));
    QVERIFY2(saver.waitFor(1, 1), qPrintable(saver.lines().join('\n')));
    QCOMPARE(saver.lines(),
             QStringList({QStringLiteral("Inhibit application=Snapvane reason=\"Uploading photos "
                                         "to %1\" -> cookie 1")
                              .arg(QString::fromStdString(event_->EtkinlikBaslik)),
                          QStringLiteral("UnInhibit cookie 1")}));
}

void TestUnattendedUpload::noServiceAtAllChangesNothing() {
    for (int i = 1; i <= 2; ++i)
        putPhoto(folder_->filePath(QStringLiteral("alone_%1.jpg").arg(i)));
    auto session = openSession();
    QVERIFY(session);
    QSignalSpy ended(session.get(), &UploadSession::runEnded);
    session->startRun(false);
    QVERIFY(ended.wait(30000));
    QCOMPARE(ended.first().first().toBool(), true);
    QCOMPARE(session->lastSummary().accepted, 2);
    QVERIFY(!session->sleepInhibitor().held());
}

void TestUnattendedUpload::releaseBeforeTheLockArrives_data() {
    QTest::addColumn<QString>("steps"); // h: hold, r: release, all before any answer
    QTest::addColumn<bool>("held");
    QTest::newRow("hold, release") << "hr" << false;
    QTest::newRow("hold, release, hold") << "hrh" << true;
    QTest::newRow("hold, hold") << "hh" << true;
}

void TestUnattendedUpload::releaseBeforeTheLockArrives() {
    QFETCH(QString, steps);
    QFETCH(bool, held);
    InhibitStandIn logind(InhibitStandIn::Kind::loginManager, bus_.address());
    QVERIFY2(logind.isReady(), qPrintable(logind.errorText()));
    {
        power::SleepInhibitor inhibitor(QStringLiteral("Snapvane"));
        QSignalSpy changed(&inhibitor, &power::SleepInhibitor::heldChanged);
        for (const QChar step : steps) {
            if (step == QLatin1Char('h'))
                inhibitor.hold(QStringLiteral("testing"));
            else
                inhibitor.release();
        }
        // One request for all of them; its lock is kept or let go as the last step says.
        QVERIFY2(logind.waitFor(1, held ? 0 : 1), qPrintable(logind.lines().join('\n')));
        QVERIFY(logind.staysQuiet(300));
        QCOMPARE(inhibitor.held(), held);
        QCOMPARE(changed.size(), held ? 1 : 0);
    }
    // Going away lets go of a kept lock.
    QVERIFY2(logind.waitFor(1, 1), qPrintable(logind.lines().join('\n')));
}

void TestUnattendedUpload::linkDownIsWaitedOut() {
    constexpr int photos = 10;
    for (int i = 1; i <= photos; ++i)
        putPhoto(folder_->filePath(QStringLiteral("link_%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));
    auto session = openSession();
    QVERIFY(session);
    session->setLinkRetryPauses(250ms, 1s);
    QStringList statusLines;
    connect(session.get(), &UploadSession::linkWaitChanged, this,
            [&] { statusLines << session->statusText(); });
    // Between the third photo's answer and the fourth photo's request, nothing is in flight:
    // the service goes away there and comes back after three seconds.
    connect(session.get(), &UploadSession::photoCompleted, this, [&](int completed) {
        if (completed != 3)
            return;
        stopService();
        QTimer::singleShot(3000, this, [&] { restartService(); });
    });
    QSignalSpy ended(session.get(), &UploadSession::runEnded);
    session->startRun(false);
    QVERIFY(ended.wait(60000));
    QCOMPARE(ended.first().first().toBool(), true);
    QCOMPARE(session->lastSummary().accepted, photos);

    // Each photo stored once.
    const std::map<QString, int> stored = storedCounts();
    for (int i = 1; i <= photos; ++i)
        QCOMPARE(stored.at(QStringLiteral("link_%1.jpg").arg(i, 2, 10, QLatin1Char('0'))), 1);
    // The status line said since when the fourth photo waited, and cleared once it went.
    QVERIFY2(!statusLines.isEmpty(), "no wait was shown");
    QVERIFY2(statusLines.first().startsWith(QLatin1String("No connection to the service since ")),
             qPrintable(statusLines.first()));
    QVERIFY2(statusLines.first().contains(QLatin1String("link_04.jpg waits; next try: ")),
             qPrintable(statusLines.first()));
    QCOMPARE(statusLines.last(), session->watchStatusText());
    QVERIFY(!session->serviceUnreachable());
}

void TestUnattendedUpload::cancelEndsTheWaitAtOnce() {
    putPhoto(folder_->filePath(QStringLiteral("never.jpg")));
    auto session = openSession();
    QVERIFY(session);
    // A wait far longer than the test allows for the cancel.
    session->setLinkRetryPauses(60s, 120s);
    stopService();
    QSignalSpy waiting(session.get(), &UploadSession::linkWaitChanged);
    QSignalSpy ended(session.get(), &UploadSession::runEnded);
    session->startRun(false);
    QVERIFY(waiting.wait(30000));
    QVERIFY(session->waitingForLink());
    QVERIFY(session->serviceUnreachable());
    session->requestCancel();
    QVERIFY(ended.wait(5000));
    QCOMPARE(session->lastSummary().end, upload::RunSummary::End::cancelled);
    QVERIFY(!session->waitingForLink());
    // The photo's work file is gone with the run.
    const QDir out(folder_->filePath(QStringLiteral("out")));
    QVERIFY(!out.exists() || out.isEmpty());
}

QTEST_GUILESS_MAIN(TestUnattendedUpload)
#include "tst_unattended_upload.moc"
