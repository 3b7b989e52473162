// Watching a folder against the real local photo service and file system: every photo that
// arrives is sent once and whole (the service's stored bytes are the prepared source), temporary
// names, text under a photo's name, subfolders and deleted photos are not sent, the service
// going away for 20 s loses and doubles nothing, and stopping lets the photo in flight finish.
#include "dev_service_process.h"
#include "imaging_fixtures.h"

#include "app/imaging/photo_preparation.h"
#include "app/journal/content_digest.h"
#include "app/journal/photo_fingerprint.h"
#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"
#include "app/service/login_service.h"
#include "app/service/network_manager.h"
#include "app/watch/watch_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace snapvane;
using testsupport::DevServiceProcess;
using watch::WatchSession;

namespace {

// Used both in the fault rules and to count uploads in the request log. The comparison is exact,
// so it has to be written as the service logs it, without a leading slash.
const QString uploadPath = QStringLiteral("etkinlikresim/etkinlikresimuncompress");

// The same seed and size stand for the same photo throughout, which the tests for copies rely on
// when they write one photo under two names.
QByteArray photoBytes(int seed, int width = 640, int height = 480) {
    const std::vector<std::uint8_t> jpeg = imaging::testing::encodeJpeg(
        imaging::testing::photoPixels(width, height, std::uint32_t(seed)));
    return QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// What a session reported, by file name.
struct Record {
    // The lambdas hold the address of this object, so a Record must stay where it was made and be
    // alive while the session handles events. Make it before start() so that no signal is missed.
    explicit Record(WatchSession& session) {
        QObject::connect(&session, &WatchSession::photoFound,
                         [this](const QString& path) { found << nameOf(path); });
        QObject::connect(&session, &WatchSession::photoSending,
                         [this](const QString& name) { sending << name; });
        QObject::connect(&session, &WatchSession::photoAnswered,
                         [this](const upload::PhotoAnswer& answer) {
                             // An answer is listed here whatever it says. The settled and refused
                             // lists mark some of the same names again, so a refused photo stands
                             // in both answered and refused.
                             answered << answer.name;
                             if (answer.settledByCount)
                                 settled << answer.name;
                             if (!answer.response.BasariDurumu)
                                 refused << answer.name;
                         });
        QObject::connect(&session, &WatchSession::photoVanished,
                         [this](const QString& path) { vanished << nameOf(path); });
        QObject::connect(&session, &WatchSession::notAPhoto,
                         [this](const QString& path) { notPhotos << nameOf(path); });
        QObject::connect(&session, &WatchSession::photoFailed,
                         [this](const QString& name, const upload::RunFailure& failure) {
                             failed << name + QStringLiteral(": ") + failure.reason;
                         });
        QObject::connect(&session, &WatchSession::photoInDoubt,
                         [this](const upload::RunSummary::InDoubt& doubt) { inDoubt << doubt.name; });
    }
    // Works on a copy, so the record keeps the order in which the signals came and tests can still
    // compare that order where it matters.
    static QStringList sorted(QStringList names) {
        names.sort();
        return names;
    }
    QStringList found, sending, answered, refused, vanished, notPhotos, failed, settled, inDoubt;
};

} // namespace

class TestWatchSession : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void arrivalsAreSentOnceAndWhole();
    void serviceDownWhilePhotosArrive();
    void stopLetsThePhotoInFlightFinish();
    void journalledPhotosAreNotSentAgain();
    void aPhotoLostOnItsWayIsSettledByTheCount_data();
    void aPhotoLostOnItsWayIsSettledByTheCount();
    void copiesUnderAnotherName_data();
    void copiesUnderAnotherName();

  private:
    // Starts a service on the shared data folder, so a restarted one still has the photos stored
    // before. The new process is made before the old object is destroyed, so taking the same port
    // again needs stop() first.
    bool startService(quint16 port);
    int uploadRequests();
    // The event's stored photos: name -> stored files.
    std::multimap<QString, QString> stored();
    // Each name stored exactly once, its bytes those of the prepared source photo.
    void checkStored(const QString& folder, const QStringList& names);

    // Declared before the service and so destroyed after it: the process is gone before its data
    // folder is removed. It is kept for the whole run, unlike folder_, which init() replaces.
    QTemporaryDir dataDir_;
    std::unique_ptr<DevServiceProcess> service_;
    std::shared_ptr<const service::EventModel> event_;
    std::unique_ptr<QTemporaryDir> folder_;
};

bool TestWatchSession::startService(quint16 port) {
    DevServiceProcess::Options options;
    options.port = port;
    options.dataDir = dataDir_.path();
    service_ = std::make_unique<DevServiceProcess>(options);
    return service_->isReady();
}

// The order matters: the service must be up to give its address and CA file to the network
// manager, the manager must be installed before the login, and the events are asked for once there
// is a token.
void TestWatchSession::initTestCase() {
    QVERIFY(dataDir_.isValid());
    QVERIFY2(startService(0), qPrintable(service_->errorText()));
    service::NetworkManager::Options options;
    options.baseUrl = service_->serviceBaseUrl().toString();
    options.extraCaPem = service::NetworkManager::Options::readCaFile(service_->caFile());
    service::NetworkManager::install(std::make_unique<service::NetworkManager>(options));
    const service::UserModel user =
        service::blockingWait(service::LoginService::instance().login(service::LoginRequest{
            service_->demoUser().toStdString(), service_->demoPassword().toStdString()}));
    QVERIFY(user.Token.has_value());
    std::vector<service::EventModel> events =
        service::blockingWait(service::EventService::instance().getEvents());
    QVERIFY(!events.empty());
    // The tests share this one event and its stored photos pile up during the run. Tests therefore
    // compare with an earlier stored() or use names that no other test sends.
    event_ = std::make_shared<const service::EventModel>(events.front());
}

// Runs before each test and each data row. The emptied request log lets uploadRequests() count
// from zero, and the new folder keeps files of one test from arriving in the next.
void TestWatchSession::init() {
    QVERIFY(service_ && service_->isRunning());
    QVERIFY(service_->clearFaults());
    QVERIFY(service_->clearRequests());
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
}

void TestWatchSession::cleanup() {
    // A test that failed during the outage may leave the service stopped, and then there is
    // nothing to clear. The check in init() will fail the tests after it.
    if (service_ && service_->isRunning())
        service_->clearFaults();
}

// Counts attempts, not stored photos: an upload that was logged and then dropped counts too. The
// log belongs to the running process, so the count starts again after a restart.
int TestWatchSession::uploadRequests() {
    int count = 0;
    for (const QJsonValue& request : service_->requests())
        count += request[QStringLiteral("path")].toString() == uploadPath ? 1 : 0;
    return count;
}

// A multimap, because a photo stored twice under one name must show as two entries. With a plain
// map the second would vanish and a double upload would go unseen.
std::multimap<QString, QString> TestWatchSession::stored() {
    std::multimap<QString, QString> photos;
    const QJsonArray list =
        service_->eventInfo(event_->EtkinlikId).value(QStringLiteral("photos")).toArray();
    for (const QJsonValue& photo : list)
        photos.emplace(photo[QStringLiteral("DosyaAdi")].toString(),
                       photo[QStringLiteral("file")].toString());
    return photos;
}

// The sources must still be in the folder, since each is prepared again here and compared with the
// stored file. This needs preparation to give the same bytes for the same photo. The count covers
// the whole event, including what earlier tests stored.
void TestWatchSession::checkStored(const QString& folder, const QStringList& names) {
    const std::multimap<QString, QString> photos = stored();
    for (const QString& name : names) {
        QVERIFY2(
            photos.count(name) == 1,
            qPrintable(QStringLiteral("%1 stored %2 times").arg(name).arg(photos.count(name))));
        QFile file(photos.find(name)->second);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const std::optional<std::vector<std::uint8_t>> prepared =
            imaging::preparePhoto(upload::toPath(folder + QLatin1Char('/') + name));
        QVERIFY(prepared);
        QVERIFY2(bytes == QByteArray(reinterpret_cast<const char*>(prepared->data()),
                                     qsizetype(prepared->size())),
                 qPrintable(name + QStringLiteral(": stored bytes are not the prepared photo")));
    }
}

void TestWatchSession::arrivalsAreSentOnceAndWhole() {
    const QString folder = folder_->path();
    const auto path = [&](const QString& name) { return folder + QLatin1Char('/') + name; };
    int seed = 0;
    const auto put = [&](const QString& name) {
        QVERIFY(writeAll(path(name), photoBytes(++seed)));
    };
    put(QStringLiteral("known.jpg"));
    const auto storedBefore = stored();

    WatchSession session(event_, folder);
    // Set before start(), so the photo already in the folder is not taken for an arrival. The
    // stored count of its name is compared at the end.
    session.setKnown({path(QStringLiteral("known.jpg"))});
    Record record(session);
    session.start();
    QTest::qWait(300);

    // Copied in one by one.
    put(QStringLiteral("p1.jpg"));
    QTest::qWait(700);
    put(QStringLiteral("p2.jpg"));
    QTest::qWait(700);
    put(QStringLiteral("p3.JPG"));
    // Written slowly in chunks over 5 s.
    {
        const QByteArray bytes = photoBytes(++seed, 1600, 1200);
        QFile file(path(QStringLiteral("slow.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The added 1 makes up for the rounded division, so there are at most 10 chunks: 100000
        // bytes gives 10001, nine full chunks and a last one of 9991. With 500 ms after each that
        // is 5 s.
        const qsizetype chunk = bytes.size() / 10 + 1;
        for (qsizetype at = 0; at < bytes.size(); at += chunk) {
            file.write(bytes.mid(at, chunk));
            QVERIFY(file.flush());
            QTest::qWait(500);
        }
    }
    // Written under a temporary name, then renamed.
    put(QStringLiteral("x.tmp"));
    // Longer than the photo would need to settle under a normal name, so a session that ignored
    // temporary names would have sent it by now.
    QTest::qWait(3000);
    QVERIFY(QFile::rename(path(QStringLiteral("x.tmp")), path(QStringLiteral("x.jpg"))));
    // Not photos.
    QVERIFY(writeAll(path(QStringLiteral("notes.jpg")), "a shopping list, not a photo\n"));
    QVERIFY(QDir(folder).mkpath(QStringLiteral("sub.jpg")));
    put(QStringLiteral("sub.jpg/inner.jpg"));

    const QStringList sent{"p1.jpg", "p2.jpg", "p3.JPG", "slow.jpg", "x.jpg"};
    QTRY_COMPARE_WITH_TIMEOUT(Record::sorted(record.answered), sent, 60000);

    // Deleted while waiting for its turn (held: another run of the screen is going), and
    // deleted after it was prepared ahead, while the photo before it is in flight.
    session.setHeld(true);
    put(QStringLiteral("a.jpg"));
    put(QStringLiteral("b.jpg"));
    put(QStringLiteral("d.jpg"));
    QTRY_VERIFY_WITH_TIMEOUT(record.found.contains(QStringLiteral("a.jpg")) &&
                                 record.found.contains(QStringLiteral("b.jpg")) &&
                                 record.found.contains(QStringLiteral("d.jpg")),
                             15000);
    QVERIFY(QFile::remove(path(QStringLiteral("d.jpg"))));
    // Set before the hold ends, so that the next upload, expected to be a.jpg, meets the delay.
    // Its 4 s leave time to delete b.jpg after 1 s, while a.jpg is still on its way.
    QVERIFY(service_->setFaults(
        {QJsonObject{{"method", "POST"}, {"path", uploadPath}, {"delayMs", 4000}, {"times", 1}}}));
    session.setHeld(false);
    QTRY_VERIFY_WITH_TIMEOUT(record.sending.contains(QStringLiteral("a.jpg")), 10000);
    QTest::qWait(1000);
    QVERIFY(QFile::remove(path(QStringLiteral("b.jpg"))));

    // Both conditions are needed: a photo in flight may no longer be among the waiting ones, and
    // between two photos nothing is being sent although some still wait.
    QTRY_VERIFY_WITH_TIMEOUT(session.waiting() == 0 && !session.isSending(), 60000);
    // Gives a late second upload time to show up before the totals are compared.
    QTest::qWait(3000);
    QCOMPARE(Record::sorted(record.answered),
             (QStringList{"a.jpg", "p1.jpg", "p2.jpg", "p3.JPG", "slow.jpg", "x.jpg"}));
    // Neither deleted photo counts as failed or answered: d.jpg went while it waited and b.jpg
    // after it could be prepared. Both end up here, and the failed list below stays empty.
    QCOMPARE(Record::sorted(record.vanished), (QStringList{"b.jpg", "d.jpg"}));
    QCOMPARE(record.notPhotos, QStringList{"notes.jpg"});
    QVERIFY2(record.failed.isEmpty(), qPrintable(record.failed.join(QLatin1Char('\n'))));
    QVERIFY(record.refused.isEmpty());
    // Five photos from the first part and a.jpg from the second. The request log and the growth of
    // the event must give the same 6, so nothing was sent twice and nothing answered without being
    // stored.
    QCOMPARE(session.accepted(), 6);
    QCOMPARE(session.waiting(), 0);

    const int requests = uploadRequests();
    qInfo("request log: %d upload requests for 6 photos", requests);
    QCOMPARE(requests, 6);
    const auto after = stored();
    QCOMPARE(int(after.size() - storedBefore.size()), 6);
    checkStored(folder, record.answered);
    QCOMPARE(after.count(QStringLiteral("known.jpg")),
             storedBefore.count(QStringLiteral("known.jpg")));
}

void TestWatchSession::serviceDownWhilePhotosArrive() {
    const QString folder = folder_->path();
    const auto path = [&](const QString& name) { return folder + QLatin1Char('/') + name; };
    WatchSession session(event_, folder);
    Record record(session);
    QSignalSpy reachability(&session, &WatchSession::reachabilityChanged);
    session.start();
    QTest::qWait(300);
    QVERIFY(writeAll(path(QStringLiteral("o1.jpg")), photoBytes(101)));
    QTRY_COMPARE_WITH_TIMEOUT(record.answered, QStringList{"o1.jpg"}, 20000);
    // Counted before the service stops, because the restarted one begins a new log.
    const int requestsBefore = uploadRequests();
    QCOMPARE(requestsBefore, 1);

    // The service goes away for 20 s while two photos arrive.
    const quint16 port = service_->port();
    QVERIFY(service_->stop());
    QElapsedTimer down;
    down.start();
    QVERIFY(writeAll(path(QStringLiteral("o2.jpg")), photoBytes(102)));
    QTest::qWait(1000);
    QVERIFY(writeAll(path(QStringLiteral("o3.jpg")), photoBytes(103)));
    // A valid since() means the session has met its first failure. It is kept to show later that
    // further failed tries do not move it.
    QTRY_VERIFY_WITH_TIMEOUT(session.link().since().isValid(), 15000);
    const QDateTime since = session.link().since();
    QVERIFY(session.link().nextTry() > since);
    QVERIFY(!session.isSending());
    // Waits out the rest of the 20 s: after 6000 ms it waits another 14000. The lower bound of 0
    // keeps a slow machine from passing a negative time.
    QTest::qWait(int(std::max<qint64>(0, 20000 - down.elapsed())));
    QCOMPARE(record.answered, QStringList{"o1.jpg"});
    // Both photos are still queued, so the failed tries neither dropped them nor marked them as
    // done.
    QCOMPARE(session.waiting(), 2);
    // Tried again meanwhile, each time after a longer pause, and still since the first failure.
    QVERIFY(reachability.size() >= 3);
    QCOMPARE(session.link().since(), since);

    QVERIFY2(startService(port), qPrintable(service_->errorText()));
    const qint64 downMs = down.elapsed();
    // The limit is wide because the pauses between tries have grown, and the next try may come
    // well after the service is back.
    QTRY_COMPARE_WITH_TIMEOUT(Record::sorted(record.answered),
                              (QStringList{"o1.jpg", "o2.jpg", "o3.jpg"}), 150000);
    QTRY_VERIFY_WITH_TIMEOUT(session.waiting() == 0 && !session.isSending(), 20000);
    // The first success clears both times, so a later outage starts with a fresh since().
    QVERIFY(!session.link().since().isValid());
    QVERIFY(!session.link().nextTry().isValid());
    QVERIFY2(record.failed.isEmpty(), qPrintable(record.failed.join(QLatin1Char('\n'))));

    const int requestsAfter = uploadRequests();
    qInfo("request log: %d upload request before the outage, %d after it (restarted service); "
          "down %lld ms, all sent %lld ms after it went down",
          requestsBefore, requestsAfter, downMs, qint64(down.elapsed()));
    // The two photos of the outage, once each. The first photo is in the log of the stopped
    // process and was counted above.
    QCOMPARE(requestsAfter, 2);
    // The first photo is checked too, which shows that the restarted service kept what was stored
    // before and that it was not sent again.
    checkStored(folder, {"o1.jpg", "o2.jpg", "o3.jpg"});
}

void TestWatchSession::stopLetsThePhotoInFlightFinish() {
    const QString folder = folder_->path();
    const auto path = [&](const QString& name) { return folder + QLatin1Char('/') + name; };
    WatchSession session(event_, folder);
    Record record(session);
    QSignalSpy stopped(&session, &WatchSession::stopped);
    // Held so that both photos are found and queued before the first is sent. Otherwise the stop
    // could come when there is no second photo to leave behind.
    session.setHeld(true);
    session.start();
    QVERIFY(writeAll(path(QStringLiteral("s1.jpg")), photoBytes(201)));
    QVERIFY(writeAll(path(QStringLiteral("s2.jpg")), photoBytes(202)));
    QTRY_COMPARE_WITH_TIMEOUT(record.found.size(), 2, 15000);
    // The 3 s delay keeps the upload open long enough for stop() to be called while it is running.
    QVERIFY(service_->setFaults(
        {QJsonObject{{"method", "POST"}, {"path", uploadPath}, {"delayMs", 3000}, {"times", 1}}}));
    session.setHeld(false);
    QTRY_COMPARE_WITH_TIMEOUT(record.sending.size(), 1, 10000);
    // Read from the record rather than assumed, since either of the two photos may have been found
    // first.
    const QString inFlight = record.sending.first();

    session.stop();
    QVERIFY(session.isStopping());
    // stop() returns while the upload is still running, so the signal must not have come yet. This
    // also makes the wait below sound, as it looks for a signal still to come.
    QCOMPARE(stopped.size(), 0);
    QVERIFY(stopped.wait(20000));
    QCOMPARE(record.answered, QStringList{inFlight});
    // Nothing more after the stop, not the second photo and not a new one.
    QVERIFY(writeAll(path(QStringLiteral("s3.jpg")), photoBytes(203)));
    QTest::qWait(4000);
    // Still the two from before the stop: the third photo is not even found, so the folder is no
    // longer being watched.
    QCOMPARE(record.found.size(), 2);
    QCOMPARE(record.answered, QStringList{inFlight});
    QCOMPARE(uploadRequests(), 1);
}

void TestWatchSession::journalledPhotosAreNotSentAgain() {
    const QString folder = folder_->path();
    const auto path = [&](const QString& name) { return folder + QLatin1Char('/') + name; };
    QTemporaryDir journalDir;
    QVERIFY(journalDir.isValid());
    auto journal = std::make_shared<journal::UploadJournal>(
        upload::toPath(journalDir.filePath(QStringLiteral("journal.sqlite3"))));
    // A journal entry counts for one service, account and event together. The second scope below
    // differs in the account alone, so whatever is treated differently is due to that.
    const journal::JournalScope scope{service_->serviceBaseUrl().toString().toStdString(),
                                      "demo@snapvane.test", event_->EtkinlikId};
    const journal::JournalScope otherAccount{scope.service, "someone@else.test", scope.eventId};

    // Sent before (by an earlier run or watch), then moved out and back into the folder: same
    // name, size, time and bytes. And one the journal knows only for another account.
    QVERIFY(writeAll(path(QStringLiteral("done.jpg")), photoBytes(301)));
    QVERIFY(writeAll(path(QStringLiteral("other.jpg")), photoBytes(302)));
    QTemporaryDir aside;
    for (const char* name : {"done.jpg", "other.jpg"}) {
        const std::filesystem::path file = upload::toPath(path(QLatin1String(name)));
        // Fingerprint and digest are taken while the file lies in the watched folder. The renames
        // out and back leave its name, size, time and bytes as they are, so the entry still fits
        // when it returns.
        const journal::AcceptedUpload accepted{journal::PhotoFingerprint::of(file),
                                               journal::ContentDigest::ofFile(file), 1};
        // done.jpg is entered for the account under test and other.jpg for the other one, so the
        // first should be passed over and the second sent.
        QVERIFY(journal->recordAccepted(
            QLatin1String(name) == QLatin1String("done.jpg") ? scope : otherAccount, accepted));
        QVERIFY(QFile::rename(path(QLatin1String(name)), aside.filePath(QLatin1String(name))));
    }

    WatchSession session(event_, folder);
    session.setJournal(journal, scope);
    Record record(session);
    session.start();
    // The session starts on an empty folder, so the files moved back in are arrivals and not part
    // of its first listing.
    QTest::qWait(300);
    for (const char* name : {"done.jpg", "other.jpg"})
        QVERIFY(QFile::rename(aside.filePath(QLatin1String(name)), path(QLatin1String(name))));
    QVERIFY(writeAll(path(QStringLiteral("fresh.jpg")), photoBytes(303)));
    // The number found has to be part of the condition. Before the first photo settles nothing is
    // waiting or being sent, and the other two parts alone would be true at once.
    QTRY_VERIFY_WITH_TIMEOUT(
        record.found.size() == 3 && session.waiting() == 0 && !session.isSending(), 30000);
    QCOMPARE(Record::sorted(record.answered), (QStringList{"fresh.jpg", "other.jpg"}));
    QCOMPARE(session.passedOver(), 1);
    QCOMPARE(uploadRequests(), 2);
    // What watching sent is in the journal now: a second watch sends nothing again.
    const journal::UploadedPhotos uploaded = journal->uploaded(scope);
    // done.jpg was entered above, other.jpg and fresh.jpg by the session as they were accepted.
    // The entry of the other account does not count in this scope.
    QCOMPARE(int(uploaded.size()), 3);
    // Nothing is marked as known here, so the three files already in the folder are found as
    // arrivals, and the journal alone keeps them from being sent.
    WatchSession again(event_, folder);
    again.setJournal(journal, scope);
    Record secondRecord(again);
    again.start();
    QTRY_VERIFY_WITH_TIMEOUT(
        secondRecord.found.size() == 3 && again.waiting() == 0 && !again.isSending(), 30000);
    QVERIFY(secondRecord.answered.isEmpty());
    QCOMPARE(again.passedOver(), 3);
    // Still the 2 uploads of the first session, as the log was not cleared in between.
    QCOMPARE(uploadRequests(), 2);
}

void TestWatchSession::aPhotoLostOnItsWayIsSettledByTheCount_data() {
    QTest::addColumn<QJsonObject>("fault"); // met by the first photo's upload
    QTest::addColumn<bool>("countUnreadable"); // when asked after the loss
    QTest::addColumn<QStringList>("answered");
    QTest::addColumn<bool>("settled");
    QTest::addColumn<int>("uploads");
    QTest::addColumn<int>("lostStored");

    // Three uploads: lost.jpg dropped, lost.jpg sent again, then next.jpg. As the first one was
    // dropped unread, one copy is stored.
    QTest::newRow("dropped unread: count unchanged, sent again")
        << QJsonObject{{"drop", true}} << false << QStringList{"lost.jpg", "next.jpg"} << false
        << 3 << 1;
    // The photo was stored and just its answer was lost. The count grown by one settles it as
    // sent, so there are two uploads, one for each photo.
    QTest::newRow("stored, then dropped: count grown by one, not sent again")
        << QJsonObject{{"handleThenDrop", true}} << false << QStringList{"lost.jpg", "next.jpg"}
        << true << 2 << 1;
    // Handling the upload twice stands in for another sender: the count grows by two and no longer
    // tells whether this photo is among them. It is not sent again, and both stored copies carry
    // its name.
    QTest::newRow("others uploaded at once: count grown by two, in doubt")
        << QJsonObject{{"handleThenDrop", true}, {"handleTimes", 2}} << false
        << QStringList{"next.jpg"} << false << 2 << 2;
    // Nothing was stored, but without a count the session cannot know. It reports the photo as in
    // doubt instead of risking a double, so no copy is expected.
    QTest::newRow("count unreadable: in doubt")
        << QJsonObject{{"drop", true}} << true << QStringList{"next.jpg"} << false << 2 << 0;
}

void TestWatchSession::aPhotoLostOnItsWayIsSettledByTheCount() {
    QFETCH(QJsonObject, fault);
    QFETCH(bool, countUnreadable);
    QFETCH(QStringList, answered);
    QFETCH(bool, settled);
    QFETCH(int, uploads);
    QFETCH(int, lostStored);

    const QString folder = folder_->path();
    const auto path = [&](const QString& name) { return folder + QLatin1Char('/') + name; };
    fault["method"] = QStringLiteral("POST");
    fault["path"] = uploadPath;
    // The fault is used up by the first upload, so a second try and the next photo meet a working
    // service.
    fault["times"] = 1;
    QJsonArray rules{fault};
    // The rules count on being used up in order: the first lets one read of the event through with
    // a delay of 1 ms, and the second answers the following read with an error.
    if (countUnreadable) {
        // Read once when the run starts, then not when the loss is settled.
        rules << QJsonObject{{"method", "GET"}, {"path", "etkinlik"}, {"delayMs", 1}, {"times", 1}}
              << QJsonObject{{"method", "GET"}, {"path", "etkinlik"}, {"status", 500},
                             {"body", "down"}, {"times", 1}};
    }
    QVERIFY(service_->setFaults(rules));
    // The event is shared by the rows.
    const auto before = stored();
    // Rows send the same two names to the same event, so a plain count would include the copies of
    // earlier rows. Subtracting what was there before leaves those of this row.
    const auto copiesOf = [&](const QString& name) {
        return int(stored().count(name) - before.count(name));
    };
    WatchSession session(event_, folder);
    // Short pauses keep a second try after the loss well inside the 20 s limits.
    session.setRetryPauses(std::chrono::milliseconds(100), std::chrono::milliseconds(400));
    Record record(session);
    session.start();
    QTest::qWait(300);
    QVERIFY(writeAll(path(QStringLiteral("lost.jpg")), photoBytes(301)));
    // The sum turns 1 when lost.jpg is either answered or in doubt, which fits all rows. It also
    // keeps the condition from being true before the photo is found.
    QTRY_VERIFY_WITH_TIMEOUT(session.waiting() == 0 && !session.isSending() &&
                                 record.answered.size() + record.inDoubt.size() == 1,
                             20000);

    // Watching goes on with the next photo.
    QVERIFY(writeAll(path(QStringLiteral("next.jpg")), photoBytes(302)));
    QTRY_VERIFY_WITH_TIMEOUT(record.answered.contains(QStringLiteral("next.jpg")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(session.waiting() == 0 && !session.isSending(), 20000);
    // Time for an unwanted further upload of lost.jpg to appear before the lists and counts are
    // compared.
    QTest::qWait(1500);
    // Compared unsorted: where lost.jpg is answered at all, it must come before next.jpg, which
    // was written after it was settled.
    QCOMPARE(record.answered, answered);
    QCOMPARE(record.settled, settled ? QStringList{"lost.jpg"} : QStringList());
    // In doubt is what answered leaves out: a row that expects no answer for lost.jpg expects it
    // here, so the table needs no column for it.
    QCOMPARE(record.inDoubt,
             answered.contains(QStringLiteral("lost.jpg")) ? QStringList() : QStringList{"lost.jpg"});
    QCOMPARE(record.failed, QStringList());
    QCOMPARE(uploadRequests(), uploads);
    QCOMPARE(copiesOf(QStringLiteral("lost.jpg")), lostStored);
    QCOMPARE(copiesOf(QStringLiteral("next.jpg")), 1);
    // One lost upload must not leave the session waiting as if the service were gone.
    QVERIFY(!session.link().down());
}

void TestWatchSession::copiesUnderAnotherName_data() {
    QTest::addColumn<bool>("sendDuplicates");
    QTest::addColumn<int>("seed"); // new bytes for each row
    // A row uses its seed and the one after it, here 320 and 321, so seeds of further rows must
    // lie at least two apart.
    QTest::newRow("passed over and told") << false << 320;
    QTest::newRow("sent anyway") << true << 330;
}

void TestWatchSession::copiesUnderAnotherName() {
    QFETCH(bool, sendDuplicates);
    QFETCH(int, seed);
    const QString folder = folder_->path();
    const auto path = [&](const QString& name) { return folder + QLatin1Char('/') + name; };
    QTemporaryDir journalDir;
    QVERIFY(journalDir.isValid());
    auto journal = std::make_shared<journal::UploadJournal>(
        upload::toPath(journalDir.filePath(QStringLiteral("journal.sqlite3"))));
    const journal::JournalScope scope{service_->serviceBaseUrl().toString().toStdString(),
                                      "demo@snapvane.test", event_->EtkinlikId};
    // Sent from another folder before watching began.
    const QByteArray earlier = photoBytes(seed);
    // The entry has the copy's content but another name and time, so the fingerprint cannot match
    // and the photo has to be recognized by its digest.
    QVERIFY(journal->recordAccepted(
        scope, {journal::PhotoFingerprint{"IMG_0100.jpg", earlier.size(), 1},
                journal::ContentDigest::ofBytes(
                    reinterpret_cast<const std::uint8_t*>(earlier.constData()), earlier.size()),
                1}));

    WatchSession session(event_, folder);
    session.setJournal(journal, scope);
    session.setSendDuplicates(sendDuplicates);
    Record record(session);
    QStringList copies;
    QObject::connect(&session, &WatchSession::photoDuplicate,
                     [&](const QString& name, const QString& uploadedAs) {
                         copies << name + QStringLiteral(" as ") + uploadedAs;
                     });
    session.start();
    // True when that many photos were found and the session is idle. The number is the total since
    // the start, so the second call asks for 3, not 1.
    const auto settled = [&](int found) {
        return record.found.size() == found && session.waiting() == 0 && !session.isSending();
    };
    QVERIFY(writeAll(path(QStringLiteral("copy_of_100.jpg")), earlier));
    QVERIFY(writeAll(path(QStringLiteral("new.jpg")), photoBytes(seed + 1)));
    // Waiting here until new.jpg is finished makes sure that the next file meets an idle session
    // and that the upload of new.jpg can already be known.
    QTRY_VERIFY_WITH_TIMEOUT(settled(2), 30000);
    // A copy of a photo an earlier run of this watch sent, in a run of its own.
    QVERIFY(writeAll(path(QStringLiteral("new_again.jpg")), photoBytes(seed + 1)));
    QTRY_VERIFY_WITH_TIMEOUT(settled(3), 30000);

    // With the setting on, the same three files are all sent and no copy is told, which gives 3
    // uploads. Without it one is sent and two are passed over.
    if (sendDuplicates) {
        QCOMPARE(Record::sorted(record.answered),
                 (QStringList{"copy_of_100.jpg", "new.jpg", "new_again.jpg"}));
        QCOMPARE(copies, QStringList());
        QCOMPARE(uploadRequests(), 3);
    } else {
        QCOMPARE(record.answered, QStringList{"new.jpg"});
        // Each copy is told with the name its content was first sent under: one comes from the
        // entry made by hand, the other from what this session sent itself.
        QCOMPARE(Record::sorted(copies),
                 (QStringList{"copy_of_100.jpg as IMG_0100.jpg", "new_again.jpg as new.jpg"}));
        QCOMPARE(session.passedOver(), 2);
        QCOMPARE(uploadRequests(), 1);
    }
}

// Runs the tests with an event loop but no GUI, which timers, signals and network replies need.
// The include after it is required because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestWatchSession)
#include "tst_watch_session.moc"
