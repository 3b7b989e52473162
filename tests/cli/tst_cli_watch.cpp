// snapvane-cli upload --watch against a running local photo service: the folder's photos, then one
// line per new photo, until SIGINT or SIGTERM; what the service stored and the exit code.
#include "cli_run.h"
#include "imaging_fixtures.h"

#include "app/service/blocking_wait.h"
#include "app/settings/cache_manager.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using snapvane::service::blockingWait;
using snapvane::settings::CacheManager;
using namespace snapvane::testsupport;
namespace fixtures = snapvane::imaging::testing;

// Runs the command-line uploader in watch mode as a child process and judges it by its error
// stream, its exit code and the service's request log. One service and one event are set up before
// the rows and shared by them; each row clears the request log and works in its own temporary
// folder, so its counts concern that row alone.
class TestCliWatch : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void watchUntilSignal_data();
    void watchUntilSignal();

  private:
    std::unique_ptr<DevServiceProcess> service_;
    qint64 eventId_ = 0;
};

void TestCliWatch::initTestCase() {
    service_ = std::make_unique<DevServiceProcess>();
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
    const QString token = service_->loginDemo();
    QVERIFY(!token.isEmpty());
    blockingWait(CacheManager::instance().saveToken(token));
    QList<qint64> events;
    listEvents(*service_, token, events);
    QVERIFY(!events.isEmpty());
    eventId_ = events[0];
}

void TestCliWatch::watchUntilSignal_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("startEmpty");
    QTest::newRow("SIGTERM, folder with a photo") << int(SIGTERM) << false;
    QTest::newRow("Ctrl-C, empty folder") << int(SIGINT) << true;
}

void TestCliWatch::watchUntilSignal() {
    QFETCH(int, signal);
    QFETCH(bool, startEmpty);
    QVERIFY(service_->clearRequests());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::filesystem::path dir(folder.path().toStdString());
    if (!startEmpty)
        fixtures::writeFile(dir / "before.jpg",
                            fixtures::encodeJpeg(fixtures::photoPixels(640, 480, 1)));

    QProcess process;
    QStringList args = uploadArgs(*service_, eventId_, folder.path());
    // Index 3 puts the flag ahead of the fourth argument from uploadArgs, so a change of order in
    // that helper moves it.
    args.insert(3, QStringLiteral("--watch"));
    QVERIFY(startCli(process, args));
    QString err;
    // Files are written only after this message, so they count as new arrivals and not as the
    // folder's first contents.
    QVERIFY2(waitForErr(process, err, QStringLiteral("for new photos")), qPrintable(err));
    fixtures::writeFile(dir / "new1.jpg", fixtures::encodeJpeg(fixtures::photoPixels(640, 480, 2)));
    // Five bytes of text under a photo's name: reported as skipped, and not counted as refused in
    // the summary.
    fixtures::writeFile(dir / "notes.jpg", {'n', 'o', 't', 'e', 's'});
    QVERIFY2(waitForErr(process, err, QStringLiteral("sent new1.jpg\n")), qPrintable(err));
    QVERIFY2(waitForErr(process, err, QStringLiteral("skipped notes.jpg: ")), qPrintable(err));

    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(30000));
    err += QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The command must handle the signal itself; dying from it would give a crash exit status.
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(err.contains(QStringLiteral("watched: 1 sent, 0 refused")), qPrintable(err));
    QCOMPARE(err.count(QStringLiteral("sent new1.jpg")), 1);

    // With before.jpg there are two uploads, otherwise only new1.jpg; notes.jpg adds none. The
    // summary says 1 sent in both rows, so it leaves out the first contents.
    QCOMPARE(uploadRequests(*service_), startEmpty ? 1 : 2);
}

QTEST_GUILESS_MAIN(TestCliWatch)
#include "tst_cli_watch.moc"
