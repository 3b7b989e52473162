// The desktop notification at the end of a long upload run, against a notification service that
// this test puts on the session bus: sent when the run outlasted the threshold and none of the
// app's windows is active, with the run's summary line; nothing otherwise, and nothing shown
// when the desktop has no such service.
#include "given_folder.h"
#include "upload_screen_session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace snapvane;
using screens::UploadViewModel;

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString servicePath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

// A desktop's notification service, on a bus connection of its own: it records each request.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    struct Request {
        QString appName;
        QString summary;
        QString body;
        int expireTimeout;
    };
    QList<Request> requests;

  public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        Q_UNUSED(replacesId);
        Q_UNUSED(appIcon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        requests << Request{appName, summary, body, expireTimeout};
        return uint(requests.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

class TestRunNotification : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void runEnd_data();
    void runEnd();

  private:
    bool serve(bool on);
    // Waits until everything the app's connection sent before now has reached the service.
    void drainBus();

    UploadScreenSession session_;
    QTemporaryDir photos_;
    NotificationService service_;
    std::unique_ptr<QDBusConnection> serviceBus_;
};

void TestRunNotification::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "needs the session bus of tests/session/run-in-session.sh");
    QVERIFY2(!QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName),
             "the session already has a notification service");
    session_.startWithFirstEvent();
    if (QTest::currentTestFailed())
        return;
    // Two different photos: a copy under another name would be passed over, not uploaded.
    for (const char* name : {"a.jpg", "b.jpg"}) {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor(name[0] == 'a' ? 30 : 90, 120, 200));
        QVERIFY(image.save(photos_.filePath(QLatin1String(name)), "JPEG"));
    }
    serviceBus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notifier")));
    QVERIFY(serviceBus_->isConnected());
    QVERIFY(serviceBus_->registerObject(servicePath, &service_, QDBusConnection::ExportAllSlots));
}

void TestRunNotification::cleanupTestCase() {
    if (serviceBus_)
        QDBusConnection::disconnectFromBus(serviceBus_->name());
}

bool TestRunNotification::serve(bool on) {
    if (on && !serviceBus_->registerService(serviceName))
        return false;
    if (!on)
        serviceBus_->unregisterService(serviceName);
    // The app's connection sees the name through the bus.
    return QTest::qWaitFor([&] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName) == on;
    });
}

void TestRunNotification::drainBus() {
    // Messages from one connection to one peer arrive in the order sent: once this answer is
    // back, a notification sent before it has been recorded.
    QDBusMessage ping = QDBusMessage::createMethodCall(
        serviceBus_->baseService(), servicePath, serviceName, QStringLiteral("GetCapabilities"));
    QDBusPendingCall answer = QDBusConnection::sessionBus().asyncCall(ping);
    QVERIFY(QTest::qWaitFor([&] { return answer.isFinished(); }, 10000));
    QVERIFY2(!answer.isError(), qPrintable(answer.error().message()));
}

void TestRunNotification::runEnd_data() {
    QTest::addColumn<QByteArray>("faults");   // rules for the upload endpoint
    QTest::addColumn<int>("notifyAfterMs");   // the threshold the run must outlast
    QTest::addColumn<bool>("windowActive");   // one of the app's windows has the keyboard
    QTest::addColumn<bool>("serviceRunning"); // the desktop has a notification service
    QTest::addColumn<bool>("notified");

    const QByteArray none = "[]";
    QTest::newRow("long run, window elsewhere") << none << 0 << false << true << true;
    QTest::newRow("long run stopped at a photo, window elsewhere")
        << QByteArray(R"([{"times":0,"contentType":"application/json","body":"{\"Basari"}])")
        << 0 << false << true << true;
    QTest::newRow("short run") << none << 3600 * 1000 << false << true << false;
    QTest::newRow("no notification service") << none << 0 << false << false << false;
    // Last: without a window manager nothing takes the keyboard from the app once it has it.
    QTest::newRow("long run, window active") << none << 0 << true << true << false;
}

void TestRunNotification::runEnd() {
    QFETCH(QByteArray, faults);
    QFETCH(int, notifyAfterMs);
    QFETCH(bool, windowActive);
    QFETCH(bool, serviceRunning);
    QFETCH(bool, notified);

    session_.useLanguage(QStringLiteral("en"));
    QJsonArray rules;
    for (const QJsonValue& rule : QJsonDocument::fromJson(faults).array())
        rules << UploadScreenSession::uploadRule(rule.toObject());
    QVERIFY(session_.service().setFaults(rules));
    QVERIFY(serve(serviceRunning));
    auto stopServing = qScopeGuard([&] { serve(false); });
    service_.requests.clear();

    QWindow window;
    window.resize(200, 100);
    if (windowActive) {
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    QTRY_COMPARE(QGuiApplication::applicationState() == Qt::ApplicationActive, windowActive);

    UploadViewModel viewModel;
    viewModel.setEvent(&session_.event());
    viewModel.setFolderPicker(std::make_shared<GivenFolder>(photos_.path()));
    viewModel.setNotifyAfter(std::chrono::milliseconds(notifyAfterMs));
    viewModel.chooseFolder();
    QCOMPARE(viewModel.session()->totalPhotos(), 2);
    QSignalSpy finished(&viewModel, &UploadViewModel::runFinished);
    viewModel.startUpload();
    QVERIFY(finished.wait(120000));
    QVERIFY(!viewModel.session()->runSummary().isEmpty());

    if (serviceRunning)
        drainBus();
    QCOMPARE(service_.requests.size(), notified ? 1 : 0);
    if (notified) {
        const NotificationService::Request& request = service_.requests.front();
        QCOMPARE(request.appName, QStringLiteral("Snapvane"));
        QCOMPARE(request.summary, viewModel.session()->runSummary());
        QCOMPARE(request.body, session_.event().title());
        QCOMPARE(request.expireTimeout, -1);
    }
    // Without a service the screen reports the run as it always does.
    QCOMPARE(viewModel.session()->runError().isEmpty(), faults == "[]");
    QCOMPARE(viewModel.notice(),
             faults == "[]" ? QStringLiteral("All photos were uploaded.") : QString());
    QVERIFY(session_.service().clearFaults());
}

QTEST_MAIN(TestRunNotification)
#include "tst_run_notification.moc"
