// Resuming with snapvane-cli upload --skip-uploaded against a running local photo service: after
// Cancel, Ctrl-C while a photo lost on its way waits for the service, or kill -9 the service ends
// up with every photo exactly once; changed files, refused photos and other events are sent again;
// a damaged journal is kept aside and the run goes on.
#include "cli_run.h"
#include "imaging_fixtures.h"

#include "app/journal/upload_journal.h"
#include "app/settings/preference_store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <filesystem>

using namespace snapvane::testsupport;
namespace fixtures = snapvane::imaging::testing;
namespace fs = std::filesystem;

namespace {

constexpr int photoCount = 8;
// The run's progress lines may come slowly while the service holds each answer.
constexpr int progressTimeoutMs = 90000;

QString journalFile() {
    return QDir(snapvane::settings::PreferenceStore::defaultFolder())
        .filePath(QLatin1String(snapvane::journal::UploadJournal::fileName));
}

} // namespace

class TestCliResume : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();

    void resumeAfterCancel();
    void resumeAfterDroppedConnection();
    void resumeAfterKill();
    void sentAgain_data();
    void sentAgain();
    void damagedJournalKeptAside();

  private:
    QStringList uploadArgs(qint64 eventId, bool skipUploaded) const {
        QStringList args = snapvane::testsupport::uploadArgs(*service_, eventId, folder_->path());
        if (skipUploaded)
            args << QStringLiteral("--skip-uploaded");
        return args;
    }
    int storedCount(qint64 eventId) {
        return int(service_->eventInfo(eventId)["photos"].toArray().size());
    }
    // Names the service stored for the event, with how often each arrived.
    QMap<QString, int> stored(qint64 eventId) {
        QMap<QString, int> names;
        for (const QJsonValue photo : service_->eventInfo(eventId)["photos"].toArray())
            ++names[photo["DosyaAdi"].toString()];
        return names;
    }
    int uploadRequests() { return snapvane::testsupport::uploadRequests(*service_); }
    // Starts an upload whose every answer the service holds for `delayMs`, and reads its error
    // stream until it holds `until`.
    void startSlowUpload(QProcess& process, QString& err, qint64 event, int delayMs,
                         const QString& until);
    // Every photo arrived once more than `before` counted.
    void expectEachStoredOnce(qint64 event, const QMap<QString, int>& before);
    // The demo account's events in turn. Cases may share an event: each case writes its photos
    // afresh, so their modification times differ from every earlier case's.
    qint64 newEvent();
    void makePhotos();

    std::unique_ptr<DevServiceProcess> service_;
    std::unique_ptr<QTemporaryDir> folder_;
    QStringList names_;
    QList<qint64> events_;
    int eventSerial_ = 0;
};

void TestCliResume::initTestCase() {
    if (qgetenv("SNAPVANE_IN_SESSION") != "inner")
        QSKIP("runs inside tests/session/run-in-session.sh only");
    service_ = std::make_unique<DevServiceProcess>();
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
    // Logged in as a user would be, so that the account is stored beside the token.
    QProcess login;
    QVERIFY(startCli(
        login, QStringList{QStringLiteral("login"), service_->demoUser()} + serviceArgs(*service_),
        service_->demoPassword().toUtf8() + "\n"));
    QVERIFY(login.waitForFinished(60000));
    QCOMPARE(login.exitCode(), 0);

    listEvents(*service_, service_->loginDemo(), events_);
    QVERIFY(events_.size() >= 2);
}

void TestCliResume::init() {
    QVERIFY(service_->clearFaults());
    QVERIFY(service_->clearRequests());
    makePhotos();
}

void TestCliResume::makePhotos() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    names_.clear();
    const fs::path dir(folder_->path().toStdString());
    for (int i = 0; i < photoCount; ++i) {
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'));
        // A comment segment right after the start marker: its text can change without changing
        // the file's length or its picture.
        std::vector<std::uint8_t> bytes =
            fixtures::encodeJpeg(fixtures::photoPixels(640, 480, 10 + i), {});
        const std::string comment = "version-0";
        std::vector<std::uint8_t> segment{0xFF, 0xFE, 0, std::uint8_t(comment.size() + 2)};
        segment.insert(segment.end(), comment.begin(), comment.end());
        bytes.insert(bytes.begin() + 2, segment.begin(), segment.end());
        fixtures::writeFile(dir / name.toStdString(), bytes);
        names_ << name;
    }
}

qint64 TestCliResume::newEvent() {
    if (events_.isEmpty())
        return 0;
    return events_[eventSerial_++ % events_.size()];
}

void TestCliResume::startSlowUpload(QProcess& process, QString& err, qint64 event, int delayMs,
                                    const QString& until) {
    QVERIFY(service_->setFaults({uploadRule({{"times", 0}, {"delayMs", delayMs}})}));
    QVERIFY(startCli(process, uploadArgs(event, false)));
    QVERIFY2(waitForErr(process, err, until, progressTimeoutMs), qPrintable(err));
}

void TestCliResume::expectEachStoredOnce(qint64 event, const QMap<QString, int>& before) {
    const QMap<QString, int> after = stored(event);
    for (const QString& name : names_)
        QCOMPARE(after.value(name) - before.value(name), 1);
}

void TestCliResume::resumeAfterCancel() {
    const qint64 event = newEvent();
    QVERIFY(event > 0);
    const QMap<QString, int> before = stored(event);
    // Slow answers leave time to press Ctrl-C while the third photo is on its way.
    QProcess first;
    QString err;
    startSlowUpload(first, err, event, 400, QStringLiteral("uploaded 3/"));
    if (QTest::currentTestFailed())
        return;
    ::kill(pid_t(first.processId()), SIGINT);
    const CliRun cancelled = finishCli(first, err);
    QCOMPARE(cancelled.exitCode, 130);
    QVERIFY(service_->clearFaults());
    const int firstRequests = uploadRequests();
    QVERIFY(firstRequests >= 3 && firstRequests < photoCount);

    const CliRun resumed = runCli(uploadArgs(event, true));
    QCOMPARE(resumed.exitCode, 0);
    QVERIFY2(
        resumed.err.contains(QStringLiteral("%1 skipped as already uploaded").arg(firstRequests)),
        qPrintable(resumed.err));
    const int secondRequests = uploadRequests() - firstRequests;
    qInfo("resume after Cancel: %d upload requests before, %d after, %d photos", firstRequests,
          secondRequests, photoCount);
    QCOMPARE(firstRequests + secondRequests, photoCount);
    expectEachStoredOnce(event, before);
    if (QTest::currentTestFailed())
        return;

    // Nothing is left: a third resume sends nothing.
    const CliRun again = runCli(uploadArgs(event, true));
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(uploadRequests(), photoCount);
    QVERIFY2(again.err.contains(QStringLiteral("%1 skipped as already uploaded").arg(photoCount)),
             qPrintable(again.err));
}

void TestCliResume::resumeAfterDroppedConnection() {
    const qint64 event = newEvent();
    QVERIFY(event > 0);
    const QMap<QString, int> before = stored(event);
    QProcess first;
    QString err;
    startSlowUpload(first, err, event, 400, QStringLiteral("uploaded 4/"));
    if (QTest::currentTestFailed())
        return;
    // From here on the service drops every upload unread: the event's count shows each try did
    // not arrive, so the photo waits and goes again, until Ctrl-C.
    QVERIFY(service_->setFaults({uploadRule({{"times", 0}, {"drop", true}})}));
    QVERIFY2(waitForErr(first, err, QStringLiteral("No connection to the service since"),
                        progressTimeoutMs),
             qPrintable(err));
    ::kill(pid_t(first.processId()), SIGINT);
    const CliRun stopped = finishCli(first, err);
    QCOMPARE(stopped.exitCode, 130);
    QVERIFY(service_->clearFaults());
    const int firstRequests = uploadRequests();
    const int accepted = stored(event).size() - before.size();
    QVERIFY(accepted >= 4 && accepted < photoCount);

    const CliRun resumed = runCli(uploadArgs(event, true));
    QCOMPARE(resumed.exitCode, 0);
    QVERIFY2(resumed.err.contains(QStringLiteral("%1 skipped as already uploaded").arg(accepted)),
             qPrintable(resumed.err));
    const int secondRequests = uploadRequests() - firstRequests;
    qInfo("resume after a dropped connection: %d upload requests before (%d accepted, the rest "
          "dropped), %d after, %d photos",
          firstRequests, accepted, secondRequests, photoCount);
    QCOMPARE(secondRequests, photoCount - accepted);
    expectEachStoredOnce(event, before);
}

void TestCliResume::resumeAfterKill() {
    const qint64 event = newEvent();
    QVERIFY(event > 0);
    const QMap<QString, int> before = stored(event);
    QProcess first;
    QString err;
    startSlowUpload(first, err, event, 300, QStringLiteral("sending 4/"));
    if (QTest::currentTestFailed())
        return;
    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitStatus(), QProcess::CrashExit);
    // Let a request that was under way at the kill reach the service's store first.
    QTest::qWait(1500);
    QVERIFY(service_->clearFaults());
    const int firstRequests = uploadRequests();

    const CliRun resumed = runCli(uploadArgs(event, true));
    QCOMPARE(resumed.exitCode, 0);
    const int secondRequests = uploadRequests() - firstRequests;
    const QMap<QString, int> after = stored(event);
    int twice = 0;
    for (const QString& name : names_) {
        const int arrived = after.value(name) - before.value(name);
        QVERIFY2(arrived == 1 || arrived == 2, qPrintable(name));
        twice += arrived == 2 ? 1 : 0;
    }
    qInfo("resume after kill -9: %d upload requests before the kill, %d after, %d photos, %d "
          "stored twice",
          firstRequests, secondRequests, photoCount, twice);
    // Only the photo in flight at the kill may have arrived without being recorded.
    QVERIFY(twice <= 1);
    QCOMPARE(firstRequests + secondRequests, photoCount + twice);
}

void TestCliResume::sentAgain_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("expectedRequests"); // by the resumed run
    QTest::newRow("same name, size and time, other bytes") << "bytes" << 1;
    QTest::newRow("same name, new time") << "time" << 1;
    QTest::newRow("another event") << "event" << photoCount;
    QTest::newRow("refused before") << "refused" << 2;
}

void TestCliResume::sentAgain() {
    QFETCH(QString, change);
    QFETCH(int, expectedRequests);
    const qint64 event = newEvent();
    QVERIFY(event > 0);
    if (change == QLatin1String("refused"))
        QVERIFY(service_->setFaults({uploadRule(
            {{"times", 2},
             {"body", R"({"BasariDurumu":false,"Mesaj":"Kredi yetersiz","KayitNo":0})"}})}));
    const CliRun first = runCli(uploadArgs(event, false));
    QCOMPARE(first.exitCode, change == QLatin1String("refused") ? 5 : 0);
    QVERIFY(service_->clearFaults());
    QVERIFY(service_->clearRequests());

    const fs::path photo = fs::path(folder_->path().toStdString()) / names_[2].toStdString();
    qint64 target = event;
    if (change == QLatin1String("bytes")) {
        // Other pixels of exactly the same length, and the old time put back.
        const auto time = fs::last_write_time(photo);
        std::vector<std::uint8_t> bytes = fixtures::readFile(photo);
        QCOMPARE(bytes[6 + 8], std::uint8_t('0'));
        bytes[6 + 8] = '1'; // "version-0" becomes "version-1"
        fixtures::writeFile(photo, bytes);
        fs::last_write_time(photo, time);
    } else if (change == QLatin1String("time")) {
        fs::last_write_time(photo, fs::last_write_time(photo) + std::chrono::seconds(5));
    } else if (change == QLatin1String("event")) {
        target = newEvent();
        QVERIFY(target != event);
    }
    const int before = storedCount(target);
    const CliRun resumed = runCli(uploadArgs(target, true));
    QCOMPARE(resumed.exitCode, 0);
    QCOMPARE(uploadRequests(), expectedRequests);
    QCOMPARE(storedCount(target), before + expectedRequests);
    const int skipped = photoCount - expectedRequests;
    QVERIFY2(skipped == 0 ? !resumed.err.contains(QLatin1String("skipped as already uploaded"))
                          : resumed.err.contains(
                                QStringLiteral("%1 skipped as already uploaded").arg(skipped)),
             qPrintable(resumed.err));
}

void TestCliResume::damagedJournalKeptAside() {
    const qint64 event = newEvent();
    QVERIFY(event > 0);
    QVERIFY(runCli(uploadArgs(event, false)).exitCode == 0);
    // Whatever the journal held is lost to this damage; the run must still go on.
    QFile journal(journalFile());
    QVERIFY(journal.exists());
    QFile::remove(journalFile() + QStringLiteral("-wal"));
    QFile::remove(journalFile() + QStringLiteral("-shm"));
    QVERIFY(journal.open(QIODevice::WriteOnly | QIODevice::Truncate));
    journal.write(QByteArray("not a journal\n").repeated(500));
    journal.close();
    QVERIFY(service_->clearRequests());

    const CliRun resumed = runCli(uploadArgs(event, true));
    QCOMPARE(resumed.exitCode, 0);
    const QStringList damagedLines =
        resumed.err.split(QLatin1Char('\n')).filter(QStringLiteral("is damaged"));
    QCOMPARE(damagedLines.size(), 1);
    const QRegularExpressionMatch kept =
        QRegularExpression(QStringLiteral("kept as (\\S+),")).match(damagedLines.first());
    QVERIFY2(kept.hasMatch(), qPrintable(damagedLines.first()));
    QVERIFY(QFile::exists(kept.captured(1)));
    QCOMPARE(uploadRequests(), photoCount);

    // The fresh journal recorded the run: the next resume sends nothing.
    QVERIFY(service_->clearRequests());
    QCOMPARE(runCli(uploadArgs(event, true)).exitCode, 0);
    QCOMPARE(uploadRequests(), 0);
}

QTEST_GUILESS_MAIN(TestCliResume)
#include "tst_cli_resume.moc"
