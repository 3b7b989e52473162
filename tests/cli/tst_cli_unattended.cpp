// snapvane-cli upload left to run on its own: it keeps the machine awake while it sends (a
// stand-in login manager on a bus of the test's own records the lock and its release), says so
// in one line when nothing can keep it awake, waits out a service that is gone for twenty
// seconds with the real pauses (5 s, then 10 s ...) printing one line per wait, and Ctrl-C ends
// such a wait at once; a service that cannot be reached when upload or events starts is waited
// for too, and Ctrl-C ends that wait with nothing sent.
#include "cli_run.h"
#include "imaging_fixtures.h"
#include "inhibit_stand_in.h"
#include "private_bus.h"

#include "app/service/blocking_wait.h"
#include "app/settings/cache_manager.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <csignal>
#include <map>

using snapvane::service::blockingWait;
using snapvane::settings::CacheManager;
using namespace snapvane::testsupport;
namespace fixtures = snapvane::imaging::testing;

namespace {

// Each photo of the test has bytes of its own: the same bytes under another name would be passed
// over as a copy of the photo already uploaded.
void putPhotos(const QString& folder, const QString& stem, int count) {
    static std::uint32_t seed = 0;
    for (int i = 1; i <= count; ++i)
        fixtures::writeFile(
            QDir(folder)
                .filePath(QStringLiteral("%1_%2.jpg").arg(stem).arg(i, 2, 10, QLatin1Char('0')))
                .toStdString(),
            fixtures::encodeJpeg(fixtures::photoPixels(320, 240, ++seed), {}));
}

// The wait lines of the error stream: since when, and the next try.
QList<QPair<QTime, QTime>> waits(const QString& err) {
    static const QRegularExpression line(QStringLiteral(
        R"(No connection to the service since (\d\d:\d\d:\d\d)\. \S+ waits; next try: (\d\d:\d\d:\d\d)\.)"));
    QList<QPair<QTime, QTime>> found;
    for (auto match = line.globalMatch(err); match.hasNext();) {
        const auto m = match.next();
        found.append({QTime::fromString(m.captured(1), QStringLiteral("HH:mm:ss")),
                      QTime::fromString(m.captured(2), QStringLiteral("HH:mm:ss"))});
    }
    return found;
}

} // namespace

class TestCliUnattended : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void keepsTheMachineAwake_data();
    void keepsTheMachineAwake();
    void linkDownIsWaitedOut();
    void interruptEndsTheWaitAtOnce();
    void waitsForTheServiceAtStart_data();
    void waitsForTheServiceAtStart();

  private:
    void restartService();
    std::map<QString, int> stored();
    QProcessEnvironment environment() const {
        QProcessEnvironment env = cliEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus_.address());
        return env;
    }

    PrivateBus bus_;
    QTemporaryDir dataDir_;
    std::unique_ptr<DevServiceProcess> service_;
    quint16 port_ = 0;
    qint64 eventId_ = 0;
    std::unique_ptr<QTemporaryDir> folder_;
};

void TestCliUnattended::initTestCase() {
    QVERIFY2(bus_.isReady(), qPrintable(bus_.errorText()));
    QVERIFY(dataDir_.isValid());
    DevServiceProcess::Options options;
    options.dataDir = dataDir_.path();
    service_ = std::make_unique<DevServiceProcess>(options);
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
    port_ = service_->port();
    const QString token = service_->loginDemo();
    QVERIFY(!token.isEmpty());
    blockingWait(CacheManager::instance().saveToken(token));
    QList<qint64> events;
    listEvents(*service_, token, events);
    QVERIFY(!events.isEmpty());
    eventId_ = events.first();
}

void TestCliUnattended::init() {
    if (!service_->isRunning())
        restartService();
    QVERIFY(service_->clearFaults());
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
}

void TestCliUnattended::restartService() {
    DevServiceProcess::Options options;
    options.dataDir = dataDir_.path();
    options.port = port_;
    service_.reset();
    service_ = std::make_unique<DevServiceProcess>(options);
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
}

std::map<QString, int> TestCliUnattended::stored() {
    std::map<QString, int> names;
    for (const QJsonValue photo : service_->eventInfo(eventId_)["photos"].toArray())
        ++names[photo["DosyaAdi"].toString()];
    return names;
}

void TestCliUnattended::keepsTheMachineAwake_data() {
    QTest::addColumn<bool>("loginManager");
    QTest::newRow("login manager") << true;
    QTest::newRow("neither login manager nor screen saver") << false;
}

void TestCliUnattended::keepsTheMachineAwake() {
    QFETCH(bool, loginManager);
    std::unique_ptr<InhibitStandIn> logind;
    if (loginManager) {
        logind =
            std::make_unique<InhibitStandIn>(InhibitStandIn::Kind::loginManager, bus_.address());
        QVERIFY2(logind->isReady(), qPrintable(logind->errorText()));
    }
    const QString stem = loginManager ? QStringLiteral("awake") : QStringLiteral("alone");
    putPhotos(folder_->path(), stem, 2);
    QVERIFY(service_->setFaults({uploadRule({{"times", 0}, {"delayMs", 500}})}));

    const CliRun run = runCli(uploadArgs(*service_, eventId_, folder_->path()), {}, environment());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const int told = int(run.err.count(QLatin1String("the machine may go to sleep")));
    if (!loginManager) {
        // The upload goes on; one line says the machine was not kept awake.
        QCOMPARE(told, 1);
        QCOMPARE(stored()[stem + QStringLiteral("_02.jpg")], 1);
        return;
    }
    QCOMPARE(told, 0);
    QVERIFY2(logind->waitFor(1, 1), qPrintable(logind->lines().join('\n')));
    QVERIFY2(logind->lines().first().startsWith(
                 QLatin1String("Inhibit what=sleep:idle who=Snapvane why=\"Uploading photos to ")),
             qPrintable(logind->lines().first()));
    QVERIFY(logind->lines().first().endsWith(QLatin1String("\" mode=block -> lock 1")));
    QCOMPARE(logind->lines().last(), QStringLiteral("released lock 1"));
}

void TestCliUnattended::linkDownIsWaitedOut() {
    constexpr int photos = 10;
    putPhotos(folder_->path(), QStringLiteral("link"), photos);
    // Each answer is held a little, so that the service is stopped while an upload is under
    // way; it finishes that one before it goes.
    QVERIFY(service_->setFaults({uploadRule({{"times", 0}, {"delayMs", 400}})}));
    QProcess cli;
    QVERIFY(startCli(cli, uploadArgs(*service_, eventId_, folder_->path()), {}, environment()));
    QString err;
    QVERIFY2(waitForErr(cli, err, QStringLiteral("uploaded 3/10")), qPrintable(err));
    QVERIFY(service_->stop());
    QVERIFY2(waitForErr(cli, err, QStringLiteral("No connection to the service since")),
             qPrintable(err));
    QTest::qWait(20000);
    restartService();
    const CliRun run = finishCli(cli, err);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    // The real pauses: the first wait is 5 s, the second 10 s after the first try again.
    const auto found = waits(run.err);
    QVERIFY2(found.size() >= 2, qPrintable(run.err));
    QCOMPARE(found[0].first.secsTo(found[0].second), 5);
    QVERIFY(found[1].first == found[0].first);
    QVERIFY2(qAbs(found[1].first.secsTo(found[1].second) - 15) <= 1, qPrintable(run.err));
    // One line per wait, each a line of its own.
    QCOMPARE(int(run.err.count(QLatin1String("No connection to the service since"))),
             int(found.size()));

    const std::map<QString, int> names = stored();
    for (int i = 1; i <= photos; ++i) {
        const QString name = QStringLiteral("link_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY2(names.count(name) && names.at(name) == 1, qPrintable(name));
    }
}

void TestCliUnattended::interruptEndsTheWaitAtOnce() {
    putPhotos(folder_->path(), QStringLiteral("cancel"), 3);
    QVERIFY(service_->setFaults({uploadRule({{"times", 0}, {"delayMs", 400}})}));
    QProcess cli;
    QVERIFY(startCli(cli, uploadArgs(*service_, eventId_, folder_->path()), {}, environment()));
    QString err;
    QVERIFY2(waitForErr(cli, err, QStringLiteral("uploaded 1/3")), qPrintable(err));
    // The second photo is under way and answered before the service goes; the third waits.
    QVERIFY(service_->stop());
    QVERIFY2(waitForErr(cli, err, QStringLiteral("No connection to the service since")),
             qPrintable(err));
    ::kill(pid_t(cli.processId()), SIGINT);
    // Well before the next try, five seconds after the wait began.
    QVERIFY(cli.waitForFinished(3000));
    err += QString::fromUtf8(cli.readAllStandardError());
    QCOMPARE(cli.exitCode(), 130);
    QVERIFY2(err.contains(QLatin1String("cancel")), qPrintable(err));
    QVERIFY(QDir(folder_->filePath(QStringLiteral("out")))
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                .isEmpty());
}

void TestCliUnattended::waitsForTheServiceAtStart_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("interrupt");
    QTest::newRow("upload") << QStringLiteral("upload") << false;
    QTest::newRow("events") << QStringLiteral("events") << false;
    QTest::newRow("upload, Ctrl-C") << QStringLiteral("upload") << true;
    QTest::newRow("events, Ctrl-C") << QStringLiteral("events") << true;
}

void TestCliUnattended::waitsForTheServiceAtStart() {
    QFETCH(QString, command);
    QFETCH(bool, interrupt);
    const QString stem = QStringLiteral("start_%1%2")
                             .arg(command, interrupt ? QStringLiteral("_cancel") : QString());
    putPhotos(folder_->path(), stem, 2);
    // Gone before the event list is asked for: nothing can have been sent, so the command waits.
    QVERIFY(service_->stop());
    const QStringList args = command == QLatin1String("upload")
                                 ? uploadArgs(*service_, eventId_, folder_->path())
                                 : QStringList{command} + serviceArgs(*service_);
    QProcess cli;
    QVERIFY(startCli(cli, args, {}, environment()));
    QString err;
    QVERIFY2(waitForErr(cli, err, QStringLiteral("The service cannot be reached since")),
             qPrintable(err));

    CliRun run;
    if (interrupt) {
        ::kill(pid_t(cli.processId()), SIGINT);
        // Well before the next try, five seconds after the wait began.
        QVERIFY(cli.waitForFinished(3000));
        run = finishCli(cli, err);
        QCOMPARE(run.exitCode, 130);
        QVERIFY2(run.err.contains(QLatin1String("nothing was sent")), qPrintable(run.err));
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        restartService();
    } else {
        restartService();
        run = finishCli(cli, err);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(!run.err.contains(QLatin1String("could not list the events")),
                 qPrintable(run.err));
    }

    const std::map<QString, int> names = stored();
    const bool sent = command == QLatin1String("upload") && !interrupt;
    for (int i = 1; i <= 2; ++i) {
        const QString name = QStringLiteral("%1_%2.jpg").arg(stem).arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY2(names.count(name) == (sent ? 1 : 0) && (!sent || names.at(name) == 1),
                 qPrintable(name));
    }
    if (command == QLatin1String("events") && !interrupt)
        QVERIFY2(run.out.contains(QStringLiteral("%1\t").arg(eventId_)), qPrintable(run.out));
}

QTEST_GUILESS_MAIN(TestCliUnattended)
#include "tst_cli_unattended.moc"
