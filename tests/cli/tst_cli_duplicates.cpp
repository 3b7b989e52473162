// snapvane-cli upload and photos whose bytes were already sent under another name, against a
// running local photo service: a second name of a photo in the same folder or a copy of a photo
// sent by an earlier upload is skipped and told as "already uploaded as NAME"; --send-duplicates
// sends it all the same.
#include "cli_run.h"
#include "imaging_fixtures.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using namespace snapvane::testsupport;
namespace fixtures = snapvane::imaging::testing;
namespace fs = std::filesystem;

class TestCliDuplicates : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void copies_data();
    void copies();

  private:
    // Names the service stored for the event, with how often each arrived.
    QMap<QString, int> stored() {
        QMap<QString, int> names;
        for (const QJsonValue photo : service_->eventInfo(eventId_)["photos"].toArray())
            ++names[photo["DosyaAdi"].toString()];
        return names;
    }
    // Writes "name:seed" photos into `folder`; one seed gives the same bytes under every name.
    // Seeds are offset per case, so that no case meets another's photos in the journal.
    void writePhotos(const QTemporaryDir& folder, const QStringList& photos) const;

    std::unique_ptr<DevServiceProcess> service_;
    qint64 eventId_ = 0;
    int seedBase_ = 0;
};

void TestCliDuplicates::initTestCase() {
    if (qgetenv("SNAPVANE_IN_SESSION") != "inner")
        QSKIP("runs inside tests/session/run-in-session.sh only");
    service_ = std::make_unique<DevServiceProcess>();
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
    // Logged in as a user would be, so that the account is stored beside the token and the
    // journal knows whose uploads it holds.
    QProcess login;
    QVERIFY(startCli(
        login, QStringList{QStringLiteral("login"), service_->demoUser()} + serviceArgs(*service_),
        service_->demoPassword().toUtf8() + "\n"));
    QVERIFY(login.waitForFinished(60000));
    QCOMPARE(login.exitCode(), 0);
    QList<qint64> events;
    listEvents(*service_, service_->loginDemo(), events);
    QVERIFY(!events.isEmpty());
    eventId_ = events.front();
}

void TestCliDuplicates::init() {
    QVERIFY(service_->clearFaults());
    QVERIFY(service_->clearRequests());
    seedBase_ += 100;
}

void TestCliDuplicates::writePhotos(const QTemporaryDir& folder, const QStringList& photos) const {
    for (const QString& entry : photos) {
        const int seed = seedBase_ + entry.section(u':', 1).toInt();
        fixtures::writeFile(
            fs::path(folder.path().toStdString()) / entry.section(u':', 0, 0).toStdString(),
            fixtures::encodeJpeg(fixtures::photoPixels(640, 480, std::uint32_t(seed)), {}));
    }
}

void TestCliDuplicates::copies_data() {
    QTest::addColumn<QStringList>("earlier"); // uploaded first from a folder of their own
    QTest::addColumn<QStringList>("photos");  // "name:seed"
    QTest::addColumn<bool>("sendDuplicates");
    QTest::addColumn<QStringList>("sent"); // names the second upload adds to the event
    QTest::addColumn<QStringList>("err");  // parts of its error stream
    QTest::addColumn<QStringList>("notErr");

    const QStringList cardTwice{"DSC_0001.jpg:1", "DSC_0002.jpg:2", "DSC_0001_copy.jpg:1"};
    QTest::newRow("two names of one photo: sent once")
        << QStringList{} << cardTwice << false << QStringList{"DSC_0001.jpg", "DSC_0002.jpg"}
        << QStringList{"skipped DSC_0001_copy.jpg: already uploaded as DSC_0001.jpg\n",
                       "Uploaded 2 of 3 photos; 0 refused; 0 skipped. 1 skipped as copies of "
                       "photos already uploaded. Finished.",
                       "Already uploaded under another name: 1\n"
                       "  DSC_0001_copy.jpg: already uploaded as DSC_0001.jpg\n"}
        << QStringList{};
    QTest::newRow("--send-duplicates sends both")
        << QStringList{} << cardTwice << true
        << QStringList{"DSC_0001.jpg", "DSC_0002.jpg", "DSC_0001_copy.jpg"}
        << QStringList{"Uploaded 3 of 3 photos; 0 refused; 0 skipped. Finished."}
        << QStringList{"already uploaded as", "Already uploaded under another name"};
    QTest::newRow("copy of a photo an earlier upload sent")
        << QStringList{"party_17.jpg:7"} << QStringList{"party_17 (1).jpg:7", "party_18.jpg:8"}
        << false << QStringList{"party_18.jpg"}
        << QStringList{"skipped party_17 (1).jpg: already uploaded as party_17.jpg\n"}
        << QStringList{};
    QTest::newRow("same name as an earlier upload, other bytes: no copy")
        << QStringList{"stage.jpg:5"} << QStringList{"stage.jpg:6"} << false
        << QStringList{"stage.jpg"} << QStringList{"Uploaded 1 of 1 photos"}
        << QStringList{"already uploaded as"};
}

void TestCliDuplicates::copies() {
    QFETCH(QStringList, earlier);
    QFETCH(QStringList, photos);
    QFETCH(bool, sendDuplicates);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, err);
    QFETCH(QStringList, notErr);

    if (!earlier.isEmpty()) {
        QTemporaryDir first;
        QVERIFY(first.isValid());
        writePhotos(first, earlier);
        const CliRun run = runCli(uploadArgs(*service_, eventId_, first.path()));
        QCOMPARE(run.exitCode, 0);
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writePhotos(folder, photos);
    const QMap<QString, int> before = stored();
    const int requestsBefore = uploadRequests(*service_);

    QStringList args = uploadArgs(*service_, eventId_, folder.path());
    if (sendDuplicates)
        args.insert(3, QStringLiteral("--send-duplicates"));
    const CliRun run = runCli(args);
    QCOMPARE(run.exitCode, 0);
    for (const QString& part : err)
        QVERIFY2(run.err.contains(part), qPrintable(run.err));
    for (const QString& part : notErr)
        QVERIFY2(!run.err.contains(part), qPrintable(run.err));

    // What the service holds: each name sent arrived once more, and nothing else did.
    QCOMPARE(uploadRequests(*service_) - requestsBefore, sent.size());
    const QMap<QString, int> after = stored();
    for (const QString& entry : photos) {
        const QString name = entry.section(u':', 0, 0);
        QCOMPARE(after.value(name) - before.value(name), sent.contains(name) ? 1 : 0);
    }
}

QTEST_GUILESS_MAIN(TestCliDuplicates)
#include "tst_cli_duplicates.moc"
