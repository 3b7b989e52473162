// The upload screen's "Keep watching" against the real local photo service and file system:
// the grid grows with new photos, the screen shows its runs and what waits and went, a service
// that is gone is said to be unreachable and sending recovers, the switch stops
// after the photo in flight, and the screen's own run goes first.
#include "inhibit_stand_in.h"
#include "private_bus.h"
#include "upload_screen_session.h"

#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace snapvane;
using screens::UploadViewModel;

namespace {

// Shades differ between the test's photos: the same bytes under another name would be passed over
// as a copy of the photo already uploaded.
void putPhoto(const QString& path, int shade) {
    // The remainder keeps the red channel within the 0 to 255 that QColor accepts, for a shade
    // that is not negative.
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(shade % 256, 90, 160));
    // A failed QVERIFY returns from this helper only: the test is marked as failed, yet the caller
    // runs on.
    QVERIFY(image.save(path, "JPEG", 90));
}

// Sorted, so that a comparison does not depend on the order in which the grid took the photos.
QStringList namesOf(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    names.sort();
    return names;
}

} // namespace

// One bus and one session serve the whole run. Each test makes its own view model, while the state
// kept in the session is put back by init() and cleanup().
class TestUploadWatch : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newPhotosJoinTheGridAndGo_data();
    void newPhotosJoinTheGridAndGo();
    void unreachableServiceIsShownAndSendingRecovers();
    void switchOffStopsAfterThePhotoInFlight();
    void theScreensOwnRunGoesFirst();
    void leavingTheScreenStopsWatching();
    void logoutLetsTheMachineSleep();

  private:
    std::unique_ptr<UploadViewModel> makeViewModel() { return session_.makeViewModel(); }
    QString path(const QString& name) { return session_.folder().filePath(name); }

    // Declared before the session, so destroyed after it: the bus outlives whatever in the session
    // talks to it.
    testsupport::PrivateBus bus_;
    UploadScreenSession session_;
};

void TestUploadWatch::initTestCase() {
    QVERIFY2(bus_.isReady(), qPrintable(bus_.errorText()));
    // Before anything asks for the system bus: the one of this process is the test's own.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.address().toUtf8());
    session_.startWithFirstEvent();
}

void TestUploadWatch::init() {
    // Runs before each test and each data row. The tests compare uploadRequests() with absolute
    // numbers, so its count has to start from zero every time.
    session_.resetForTest();
}

void TestUploadWatch::cleanup() {
    // Runs after a failed test too, so a delay rule that was not used up cannot slow the uploads
    // of the next one.
    session_.service().clearFaults();
}

void TestUploadWatch::newPhotosJoinTheGridAndGo_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("keepWatching");
    QTest::addColumn<QString>("status"); // after two photos went
    QTest::newRow("en") << "en"
                        << "Keep watching"
                        << "Watching for new photos: 0 waiting, 2 sent.";
    QTest::newRow("tr") << "tr"
                        << "İzlemeye devam et"
                        << "Yeni fotoğraflar bekleniyor: 0 sırada, 2 gönderildi.";
}

void TestUploadWatch::newPhotosJoinTheGridAndGo() {
    QFETCH(QString, language);
    QFETCH(QString, keepWatching);
    QFETCH(QString, status);
    session_.useLanguage(language);
    // Shows that the language took effect before the status text is judged: a missing translation
    // fails here and not after a long wait.
    QCOMPARE(session_.localization().translate(QStringLiteral("uploadView.keepWatching")),
             keepWatching);

    // In the folder before watching begins, so it joins the grid but must not be sent: the status
    // ends at 2 sent with 3 photos in the grid.
    putPhoto(path(QStringLiteral("old.jpg")), 10);
    auto viewModel = makeViewModel();
    viewModel->chooseFolder();
    QCOMPARE(viewModel->photoModel()->count(), 1);
    QSignalSpy uploading(viewModel->session()->progress(),
                         &session::SendProgress::uploadingChanged);
    QSignalSpy names(viewModel.get(), &UploadViewModel::progressTextChanged);
    viewModel->session()->setKeepWatching(true);
    QVERIFY(viewModel->session()->keepWatching());
    QVERIFY(viewModel->session()->watchSession());

    putPhoto(path(QStringLiteral("new1.jpg")), 50);
    putPhoto(path(QStringLiteral("new2.jpg")), 90);
    QTRY_COMPARE_WITH_TIMEOUT(namesOf(viewModel->photoModel()->paths()),
                              (QStringList{"new1.jpg", "new2.jpg", "old.jpg"}), 15000);
    QVERIFY(viewModel->photoCountText().startsWith(QStringLiteral("3 ")));
    QTRY_COMPARE_WITH_TIMEOUT(viewModel->session()->watchStatusText(), status, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!viewModel->session()->progress()->uploading(), 10000);
    // The screen showed its uploading form for the watch's run, with each file's name.
    QVERIFY(uploading.size() >= 2);
    // The name of the last file stays after the run. Either new photo may have gone last, so only
    // the shared prefix is checked.
    QVERIFY(viewModel->session()->progress()->currentFileName().startsWith(QStringLiteral("new")));
    QVERIFY(names.size() >= 2);
    // Two requests for three photos: old.jpg was left alone and neither new photo was sent twice.
    QCOMPARE(session_.uploadRequests(), 2);
    QVERIFY(viewModel->session()->runError().isEmpty());
}

void TestUploadWatch::unreachableServiceIsShownAndSendingRecovers() {
    auto viewModel = makeViewModel();
    viewModel->chooseFolder();
    QVERIFY(viewModel->session()->folderChosen());
    QCOMPARE(viewModel->photoModel()->count(), 0);
    viewModel->session()->setKeepWatching(true);
    // The service is gone: no connection can be opened, so nothing was sent and the photo waits.
    QVERIFY(session_.stopService());
    putPhoto(path(QStringLiteral("during.jpg")), 120);
    QTRY_VERIFY_WITH_TIMEOUT(viewModel->session()->serviceUnreachable(), 30000);
    const QString shown = viewModel->session()->watchStatusText();
    QVERIFY2(shown.startsWith(QStringLiteral("The service cannot be reached since ")),
             qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("Next try: ")), qPrintable(shown));
    // Waiting for the next try is no run: the action bar is reachable.
    QTRY_VERIFY_WITH_TIMEOUT(!viewModel->session()->progress()->uploading(), 10000);
    // Switched under a living view model: watchStatusText() has to give the present state in the
    // new language at once.
    session_.useLanguage(QStringLiteral("tr"));
    QVERIFY2(viewModel->session()->watchStatusText().startsWith(QStringLiteral("Servise ")),
             qPrintable(viewModel->session()->watchStatusText()));
    session_.useLanguage(QStringLiteral("en"));

    QVERIFY2(session_.restartService(), qPrintable(session_.errorText()));
    // The longest wait here, since the photo goes only when a later try comes round. 1 sent shows
    // that failed attempts are not counted.
    QTRY_COMPARE_WITH_TIMEOUT(viewModel->session()->watchStatusText(),
                              QStringLiteral("Watching for new photos: 0 waiting, 1 sent."), 60000);
    QVERIFY(!viewModel->session()->serviceUnreachable());
    QVERIFY(viewModel->session()->runError().isEmpty());
}

void TestUploadWatch::switchOffStopsAfterThePhotoInFlight() {
    auto viewModel = makeViewModel();
    viewModel->chooseFolder();
    viewModel->session()->setKeepWatching(true);
    // The delayed answer holds first.jpg in flight for 3 seconds, time enough to add a second
    // photo and turn the switch off. The rule applies once, so a second photo sent by mistake
    // would be answered without delay and counted.
    QVERIFY(session_.service().setFaults(
        {UploadScreenSession::uploadRule({{"delayMs", 3000}, {"times", 1}})}));
    QSignalSpy stopped(viewModel->session(), &session::UploadSession::watchStopped);
    putPhoto(path(QStringLiteral("first.jpg")), 30);
    QTRY_VERIFY_WITH_TIMEOUT(viewModel->session()->progress()->uploading(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(viewModel->session()->progress()->currentFileName(),
                              QStringLiteral("first.jpg"), 10000);
    putPhoto(path(QStringLiteral("second.jpg")), 60);
    viewModel->session()->setKeepWatching(false);
    QVERIFY(!viewModel->session()->keepWatching());
    // Checked without waiting: the switch reads off at once, while the text tells that a photo is
    // still on its way.
    QCOMPARE(viewModel->session()->watchStatusText(),
             QStringLiteral("Watching stops after the photo being sent."));
    QVERIFY(stopped.wait(20000));
    QVERIFY(!viewModel->session()->progress()->uploading());
    QVERIFY(viewModel->session()->watchStatusText().isEmpty());
    // Nothing signals that a photo was not sent, so second.jpg gets 3 seconds in which a watch
    // still running would send it.
    QTest::qWait(3000);
    QCOMPARE(session_.uploadRequests(), 1);
}

void TestUploadWatch::theScreensOwnRunGoesFirst() {
    putPhoto(path(QStringLiteral("a.jpg")), 20);
    putPhoto(path(QStringLiteral("b.jpg")), 40);
    auto viewModel = makeViewModel();
    viewModel->chooseFolder();
    viewModel->session()->setKeepWatching(true);
    // Holds both photos of the screen's own run for 2.5 seconds each, so that c.jpg can be noticed
    // while that run is still on.
    QVERIFY(session_.service().setFaults(
        {UploadScreenSession::uploadRule({{"delayMs", 2500}, {"times", 2}})}));
    QSignalSpy runFinished(viewModel.get(), &UploadViewModel::runFinished);
    viewModel->startUpload();
    putPhoto(path(QStringLiteral("c.jpg")), 80);
    QTRY_VERIFY_WITH_TIMEOUT(viewModel->photoModel()->count() == 3, 15000);
    QVERIFY(runFinished.wait(30000));
    // 22 characters are exactly the length of the compared text. The total stays 2 although the
    // grid already holds 3 photos.
    QCOMPARE(viewModel->session()->runSummary().left(22), QStringLiteral("Uploaded 2 of 2 photos"));
    // The watch counts only what it sent itself: c.jpg, not a.jpg and b.jpg.
    QTRY_COMPARE_WITH_TIMEOUT(viewModel->session()->watchStatusText(),
                              QStringLiteral("Watching for new photos: 0 waiting, 1 sent."), 30000);
    QCOMPARE(session_.uploadRequests(), 3);
}

void TestUploadWatch::leavingTheScreenStopsWatching() {
    auto viewModel = makeViewModel();
    viewModel->chooseFolder();
    viewModel->session()->setKeepWatching(true);
    QSignalSpy leave(viewModel.get(), &UploadViewModel::changeEventRequested);
    viewModel->changeEvent();
    QCOMPARE(leave.size(), 1);
    QVERIFY(!viewModel->session()->keepWatching());
    // The view model still lives after leaving, so a watch left running could pick this photo up
    // during the wait.
    putPhoto(path(QStringLiteral("late.jpg")), 70);
    QTest::qWait(3500);
    QCOMPARE(viewModel->photoModel()->count(), 0);
    QCOMPARE(session_.uploadRequests(), 0);

    viewModel->session()->setKeepWatching(true);
    viewModel->logout();
    QVERIFY(!viewModel->session()->keepWatching());
    viewModel->session()->setKeepWatching(true);
    // This drops the chosen folder as well, which is why the next attempt to switch on has no
    // effect.
    viewModel->clearPhotos();
    QVERIFY(!viewModel->session()->keepWatching());
    // Without a folder there is nothing to watch.
    viewModel->session()->setKeepWatching(true);
    QVERIFY(!viewModel->session()->keepWatching());
}

void TestUploadWatch::logoutLetsTheMachineSleep() {
    // Put on the private bus, which this process takes for the system bus, before watching can ask
    // for a lock.
    testsupport::InhibitStandIn logind(testsupport::InhibitStandIn::Kind::loginManager,
                                       bus_.address());
    QVERIFY2(logind.isReady(), qPrintable(logind.errorText()));
    auto viewModel = makeViewModel();
    viewModel->chooseFolder();
    viewModel->session()->setKeepWatching(true);
    QVERIFY(session_.service().setFaults(
        {UploadScreenSession::uploadRule({{"delayMs", 3000}, {"times", 1}})}));
    putPhoto(path(QStringLiteral("late.jpg")), 140);
    QTRY_VERIFY_WITH_TIMEOUT(viewModel->session()->progress()->uploading(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(viewModel->session()->progress()->currentFileName(),
                              QStringLiteral("late.jpg"), 10000);
    // While the photo is in flight one lock is held and none released; after the stop the same
    // call expects one of each.
    QVERIFY2(logind.waitFor(1, 0), qPrintable(logind.lines().join('\n')));
    QSignalSpy stopped(viewModel->session(), &session::UploadSession::watchStopped);
    viewModel->logout();
    // Let go once the photo in flight is answered, with the screen still there.
    QVERIFY(stopped.wait(20000));
    QVERIFY2(logind.waitFor(1, 1), qPrintable(logind.lines().join('\n')));
    QCOMPARE(logind.lines().last(), QStringLiteral("released lock 1"));
    QCOMPARE(session_.uploadRequests(), 1);
}

QTEST_MAIN(TestUploadWatch)
#include "tst_upload_watch.moc"
