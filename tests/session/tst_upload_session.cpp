// The upload session without a screen, against the real local photo service, file system and
// keyring: a whole run with a refused and a skipped file reports each once and marks each row,
// a cancelled run resumes without sending anything twice, Keep watching waits for the run
// under way before it sends what arrived meanwhile, and copies of an uploaded photo under another
// name are reported rather than sent, until Send anyway sends just those.
#include "dev_service_process.h"
#include "imaging_fixtures.h"

#include "app/i18n/text_lookup.h"
#include "app/i18n/translation_table.h"
#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"
#include "app/service/login_service.h"
#include "app/service/network_manager.h"
#include "app/session/upload_session.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace snapvane;
using session::UploadSession;
using testsupport::DevServiceProcess;
using upload::PhotoListModel;

namespace {

const QString uploadPath = QStringLiteral("etkinlikresim/etkinlikresimuncompress");

QJsonObject uploadRule(QJsonObject rule) {
    rule[QStringLiteral("method")] = QStringLiteral("POST");
    rule[QStringLiteral("path")] = uploadPath;
    return rule;
}

void putPhoto(const QString& path, int seed) {
    imaging::testing::writeFile(
        path.toStdString(),
        imaging::testing::encodeJpeg(imaging::testing::photoPixels(320, 240, std::uint32_t(seed))));
}

// The session's photo row for a file name.
int rowOf(const PhotoListModel& photos, const QString& name) {
    for (int row = 0; row < photos.rowCount(); ++row)
        if (photos.data(photos.index(row), PhotoListModel::FileNameRole).toString() == name)
            return row;
    return -1;
}

QVariant roleOf(const PhotoListModel& photos, const QString& name, PhotoListModel::Role role) {
    return photos.data(photos.index(rowOf(photos, name)), role);
}

} // namespace

class TestUploadSession : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void wholeRunReportsEachPhotoOnce();
    void cancelledRunResumesWithoutDuplicates();
    void watchWaitsForTheRunUnderWay();
    void copiesReportedThenSentAnyway();

  private:
    // A session on the test's event over `folder_`, listed and counted against the journal.
    std::unique_ptr<UploadSession> openSession();
    // Starts a run and waits for its end; false when it did not end in time.
    bool runToEnd(UploadSession& session, bool remaining);
    // How often the service stored each name of the event.
    std::map<QString, int> storedCounts();

    QTemporaryDir dataDir_;
    std::unique_ptr<DevServiceProcess> service_;
    std::shared_ptr<const service::EventModel> event_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<i18n::TextLookup> texts_;
};

void TestUploadSession::initTestCase() {
    QVERIFY(dataDir_.isValid());
    DevServiceProcess::Options options;
    options.dataDir = dataDir_.path();
    service_ = std::make_unique<DevServiceProcess>(options);
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));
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

void TestUploadSession::init() {
    QVERIFY(service_->clearFaults());
    QVERIFY(service_->clearRequests());
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
}

std::unique_ptr<UploadSession> TestUploadSession::openSession() {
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

bool TestUploadSession::runToEnd(UploadSession& session, bool remaining) {
    QSignalSpy ended(&session, &UploadSession::runEnded);
    session.startRun(remaining);
    return ended.wait(60000);
}

std::map<QString, int> TestUploadSession::storedCounts() {
    std::map<QString, int> counts;
    for (const QJsonValue photo :
         service_->eventInfo(event_->EtkinlikId)[QStringLiteral("photos")].toArray())
        ++counts[photo[QStringLiteral("DosyaAdi")].toString()];
    return counts;
}

void TestUploadSession::wholeRunReportsEachPhotoOnce() {
    for (int i = 1; i <= 3; ++i)
        putPhoto(folder_->filePath(QStringLiteral("whole_%1.jpg").arg(i)), i);
    QFile notes(folder_->filePath(QStringLiteral("whole_notes.jpg")));
    QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a photo") > 0);
    notes.close();
    // The first photo sent is refused.
    QVERIFY(service_->setFaults({uploadRule(
        {{"times", 1},
         {"body", R"({"BasariDurumu":false,"Mesaj":"Kredi yetersiz","KayitNo":0})"}})}));

    auto session = openSession();
    QVERIFY(session);
    QCOMPARE(session->photos()->count(), 4);
    QVERIFY(runToEnd(*session, false));

    const upload::RunReport& report = session->report();
    QCOMPARE(report.summary, QStringLiteral("Uploaded 2 of 4 photos; 1 refused; 1 skipped. "
                                            "Finished."));
    QVERIFY(report.error.isEmpty());
    QCOMPARE(report.refused.size(), std::size_t(1));
    QCOMPARE(report.refused.front().name, QStringLiteral("whole_1.jpg"));
    QCOMPARE(report.refused.front().detail, QStringLiteral("Kredi yetersiz"));
    QCOMPARE(report.skipped.size(), std::size_t(1));
    QCOMPARE(report.skipped.front().name, QStringLiteral("whole_notes.jpg"));

    // Each row says where its photo stands; nothing is still marked as on its way.
    const PhotoListModel& photos = *session->photos();
    for (const QString name : {"whole_2.jpg", "whole_3.jpg"})
        QVERIFY2(roleOf(photos, name, PhotoListModel::UploadedRole).toBool(), qPrintable(name));
    QVERIFY(roleOf(photos, "whole_1.jpg", PhotoListModel::RefusedRole).toBool());
    QVERIFY(!roleOf(photos, "whole_1.jpg", PhotoListModel::UploadedRole).toBool());
    QVERIFY(roleOf(photos, "whole_notes.jpg", PhotoListModel::SkippedRole).toBool());
    for (int row = 0; row < photos.rowCount(); ++row)
        QVERIFY(!photos.data(photos.index(row), PhotoListModel::SendingRole).toBool());

    const auto stored = storedCounts();
    QCOMPARE(stored.count(QStringLiteral("whole_1.jpg")), std::size_t(0));
    QCOMPARE(stored.count(QStringLiteral("whole_2.jpg")), std::size_t(1));
    // The refused photo is offered again; the two accepted ones count as uploaded, and the file
    // that is not a photo would only be skipped again.
    QTRY_COMPARE(session->alreadyUploadedCount(), 2);
    QCOMPARE(session->remainingCount(), 1);
}

void TestUploadSession::cancelledRunResumesWithoutDuplicates() {
    constexpr int photoCount = 6;
    for (int i = 1; i <= photoCount; ++i)
        putPhoto(folder_->filePath(QStringLiteral("resume_%1.jpg").arg(i)), 10 + i);
    // Slow answers, so that Cancel lands in the middle of the run.
    QVERIFY(service_->setFaults({uploadRule({{"times", 0}, {"delayMs", 300}})}));

    auto session = openSession();
    QVERIFY(session);
    QCOMPARE(session->alreadyUploadedCount(), 0);
    QVERIFY(!session->canUploadRemaining());
    // Cancel in the first run only.
    const QMetaObject::Connection cancelling = QObject::connect(
        session.get(), &UploadSession::photoCompleted, session.get(), [&](int completed) {
            if (completed == 2)
                session->requestCancel();
        });
    QVERIFY(runToEnd(*session, false));
    QObject::disconnect(cancelling);
    QCOMPARE(session->lastSummary().end, upload::RunSummary::End::cancelled);
    QVERIFY(session->report().summary.contains(QStringLiteral("Cancelled")));
    QTRY_VERIFY(session->reportOffersRemaining());
    const int sentFirst = session->alreadyUploadedCount();
    QVERIFY(sentFirst >= 2 && sentFirst < photoCount);
    QCOMPARE(session->remainingCount(), photoCount - sentFirst);
    QVERIFY(!session->cancelRequested());

    QVERIFY(service_->clearRequests());
    QVERIFY(runToEnd(*session, true));
    QCOMPARE(session->lastSummary().end, upload::RunSummary::End::finished);
    // Only what was left went out, and every photo is stored exactly once.
    int requests = 0;
    for (const QJsonValue request : service_->requests())
        requests += request[QStringLiteral("path")].toString() == uploadPath ? 1 : 0;
    QCOMPARE(requests, photoCount - sentFirst);
    const auto stored = storedCounts();
    for (int i = 1; i <= photoCount; ++i) {
        const QString name = QStringLiteral("resume_%1.jpg").arg(i);
        QCOMPARE(stored.count(name) ? stored.at(name) : 0, 1);
    }
    QTRY_COMPARE(session->alreadyUploadedCount(), photoCount);
    QVERIFY(!session->canUploadRemaining());
}

void TestUploadSession::watchWaitsForTheRunUnderWay() {
    for (int i = 1; i <= 3; ++i)
        putPhoto(folder_->filePath(QStringLiteral("hand_%1.jpg").arg(i)), 20 + i);
    QVERIFY(service_->setFaults({uploadRule({{"times", 0}, {"delayMs", 400}})}));
    auto session = openSession();
    QVERIFY(session);

    QStringList sent; // in the order the service was asked
    const auto record = [&](const QString& name) { sent << name; };
    QObject::connect(session.get(), &UploadSession::photoSending, session.get(), record);
    QSignalSpy ended(session.get(), &UploadSession::runEnded);
    session->startRun(false);
    session->setKeepWatching(true);
    QVERIFY(session->watchSession());
    putPhoto(folder_->filePath(QStringLiteral("hand_new.jpg")), 30);

    QVERIFY(ended.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(sent.contains(QStringLiteral("hand_new.jpg")), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(session->watchSession()->accepted(), 1, 30000);
    // The run's three went first, then the arrival, each once.
    QCOMPARE(sent, (QStringList{"hand_1.jpg", "hand_2.jpg", "hand_3.jpg", "hand_new.jpg"}));
    QCOMPARE(session->photos()->count(), 4);
    QTRY_VERIFY(roleOf(*session->photos(), "hand_new.jpg", PhotoListModel::UploadedRole).toBool());

    QSignalSpy stopped(session.get(), &UploadSession::watchStopped);
    session->setKeepWatching(false);
    QVERIFY(!stopped.isEmpty() || stopped.wait(30000));
    QCOMPARE(storedCounts().count(QStringLiteral("hand_new.jpg")), std::size_t(1));
}

void TestUploadSession::copiesReportedThenSentAnyway() {
    putPhoto(folder_->filePath(QStringLiteral("card_1.jpg")), 40);
    putPhoto(folder_->filePath(QStringLiteral("card_2.jpg")), 41);
    putPhoto(folder_->filePath(QStringLiteral("card_2_copy.jpg")), 41);
    putPhoto(folder_->filePath(QStringLiteral("card_3.jpg")), 40);
    auto session = openSession();
    QVERIFY(session);
    QVERIFY(runToEnd(*session, false));

    const upload::RunReport& report = session->report();
    QCOMPARE(report.summary, QStringLiteral("Uploaded 2 of 4 photos; 0 refused; 0 skipped. 2 "
                                            "skipped as copies of photos already uploaded. "
                                            "Finished."));
    QCOMPARE(report.duplicates, (std::vector<upload::RunReport::Row>{
                                    {"card_2_copy.jpg", "already uploaded as card_2.jpg"},
                                    {"card_3.jpg", "already uploaded as card_1.jpg"}}));
    QCOMPARE(session->duplicateRows()->count(), 2);
    QVERIFY(session->reportOffersDuplicates());
    QVERIFY(roleOf(*session->photos(), "card_3.jpg", PhotoListModel::SkippedRole).toBool());
    auto stored = storedCounts();
    QCOMPARE(stored.count(QStringLiteral("card_2_copy.jpg")), std::size_t(0));
    QCOMPARE(stored.count(QStringLiteral("card_3.jpg")), std::size_t(0));

    // Send anyway: just the two copies, once each; the originals are not sent again.
    QVERIFY(service_->clearRequests());
    QSignalSpy ended(session.get(), &UploadSession::runEnded);
    session->sendDuplicates();
    QVERIFY(ended.wait(60000));
    int requests = 0;
    for (const QJsonValue request : service_->requests())
        requests += request[QStringLiteral("path")].toString() == uploadPath ? 1 : 0;
    QCOMPARE(requests, 2);
    stored = storedCounts();
    for (const QString name : {"card_1.jpg", "card_2.jpg", "card_2_copy.jpg", "card_3.jpg"})
        QCOMPARE(stored.count(name) ? stored.at(name) : 0, 1);
    QVERIFY(session->report().duplicates.empty());
    QVERIFY(!session->reportOffersDuplicates());

    // Another folder of the same event: a copy of a photo the journal holds is known as one.
    QTemporaryDir other;
    QVERIFY(other.isValid());
    putPhoto(other.filePath(QStringLiteral("again.jpg")), 41);
    auto second = std::make_unique<UploadSession>(
        [this](const char* key) { return QString::fromStdString(texts_->translate(key)); });
    second->setEvent(event_);
    QSignalSpy counted(second.get(), &UploadSession::resumeCounted);
    QVERIFY(!second->useFolder(other.path()));
    QVERIFY(!counted.isEmpty() || counted.wait(10000));
    QVERIFY(runToEnd(*second, false));
    QCOMPARE(second->report().duplicates, (std::vector<upload::RunReport::Row>{
                                              {"again.jpg", "already uploaded as card_2.jpg"}}));
    QCOMPARE(storedCounts().count(QStringLiteral("again.jpg")), std::size_t(0));
}

QTEST_GUILESS_MAIN(TestUploadSession)
#include "tst_upload_session.moc"
