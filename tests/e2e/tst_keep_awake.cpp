// The real snapvane program keeps the machine awake while it sends photos and lets go when its
// window is closed in the middle of a run: a stand-in login manager on a system bus of the
// test's own records the lock and sees its descriptor closed.
#include "app_session.h"
#include "given_folder.h"
#include "imaging_fixtures.h"
#include "inhibit_stand_in.h"
#include "private_bus.h"
#include "screen_window.h"

#include "app/i18n/translation_table.h"
#include "app/screens/event_item.h"
#include "app/screens/upload_view_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace snapvane;
namespace fixtures = snapvane::imaging::testing;

namespace {

// Gives the item's middle in scene coordinates, which serve as window coordinates for the clicks.
// A null item, as from a failed lookup, gives (-1, -1), the value clickAt() refuses.
QPoint centreOf(QQuickItem* item) {
    return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint()
                : QPoint(-1, -1);
}

} // namespace

class TestKeepAwake : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void closingTheWindowDuringARunLetsGo();

  private:
    // Where the controls sit in the program's 1280 x 720 window, from the same pages laid out
    // in a window of the test's own.
    std::map<QString, QPoint> measureLayout(const QString& folder);
    void clickAt(QPoint point);

    // Declared before session_, so it is destroyed after it: the bus object outlives the session
    // whose program talks to it.
    testsupport::PrivateBus bus_;
    AppSession session_;
    // Screen rectangle of the running program's window. Set once startApp() has succeeded, and
    // needed before the first clickAt().
    QRect geometry_;
};

void TestKeepAwake::initTestCase() {
    // A skip here in initTestCase() skips the test functions of the class too.
    if (!session_.display().isConnected())
        QSKIP("needs the X server of tests/session/run-in-session.sh");
    QVERIFY2(bus_.isReady(), qPrintable(bus_.errorText()));
    // The program inherits it: its system bus is the test's own.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.address().toUtf8());
    // Must follow the qputenv above: a child process gets its environment when it is launched, so
    // a later change would not reach it.
    session_.start();
}

std::map<QString, QPoint> TestKeepAwake::measureLayout(const QString& folder) {
    i18n::Localization localization(i18n::Language{"en", "", ""}, *i18n::loadLanguageTexts("en"));
    i18n::Localization::setCurrent(&localization);
    std::map<QString, QPoint> centres;
    {
        ScreenWindow window(localization);
        // Both early returns hand back an incomplete map, with no entries here and three further
        // down. The caller notices by its check for five.
        if (!window.isReady())
            return centres;
        // Rendering a frame completes the layout, so the positions read next are final. The same
        // holds for the later grabs.
        window.view().grabWindow();
        for (const char* name : {"usernameField", "passwordField", "loginButton"})
            centres[QLatin1String(name)] = centreOf(window.find(QLatin1String(name)));
        service::EventModel model;
        model.EtkinlikBaslik = "Awake";
        screens::EventItem event(std::make_shared<const service::EventModel>(model));
        window.replacePage(QStringLiteral("qrc:/snapvane/Snapvane/UploadView.qml"),
                           {{QStringLiteral("event"), QVariant::fromValue<QObject*>(&event)}});
        auto* viewModel = window.find<screens::UploadViewModel>(QStringLiteral("uploadViewModel"));
        if (!viewModel)
            return centres;
        window.view().grabWindow();
        centres[QStringLiteral("folderButton")] = centreOf(window.find("folderButton"));
        // The choice is made through a picker that already has the folder, so no dialog opens
        // here. The upload button is measured only afterwards, because listing the photos changes
        // the bar; the folder button had to be measured before.
        viewModel->setFolderPicker(std::make_shared<GivenFolder>(folder));
        viewModel->chooseFolder();
        window.view().grabWindow();
        centres[QStringLiteral("uploadButton")] = centreOf(window.find("uploadButton"));
    }
    i18n::Localization::setCurrent(nullptr);
    return centres;
}

// Turns a point in the window into a screen position for xdotool: with the window at (100, 50),
// the point (640, 10) is clicked at (740, 60). A failed check leaves this method only, not its
// caller.
void TestKeepAwake::clickAt(QPoint point) {
    QVERIFY2(point.x() >= 0, "no position for the control");
    const QPoint onScreen = geometry_.topLeft() + point;
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(onScreen.x()),
             QString::number(onScreen.y()), QStringLiteral("click"), QStringLiteral("1")});
}

void TestKeepAwake::closingTheWindowDuringARunLetsGo() {
    testsupport::InhibitStandIn logind(testsupport::InhibitStandIn::Kind::loginManager,
                                       bus_.address());
    QVERIFY2(logind.isReady(), qPrintable(logind.errorText()));
    session_.freshData();
    testsupport::DevServiceProcess& service = session_.service();
    const QString email = QStringLiteral("awake@snapvane.test");
    const QString password = QStringLiteral("Awake-42");
    const QString title = QStringLiteral("Gece Yarısı Koşusu");
    QCOMPARE(service.createUser(email, password, {title})[QStringLiteral("EtkinlikIdleri")]
                 .toArray()
                 .size(),
             1);
    QTemporaryDir photos;
    for (int i = 1; i <= 3; ++i)
        fixtures::writeFile(photos.filePath(QStringLiteral("night_%1.jpg").arg(i)).toStdString(),
                            fixtures::encodeJpeg(fixtures::photoPixels(640, 480, i)));
    const std::map<QString, QPoint> layout = measureLayout(photos.path());
    // Three login controls and two upload controls. A control that was not found still counts
    // here, with (-1, -1), and is caught when it is clicked.
    QCOMPARE(layout.size(), std::size_t(5));

    session_.startApp(QStringLiteral("en"));
    // A failed check inside startApp() returns from that method only, so the failure has to be
    // asked for here.
    if (QTest::currentTestFailed())
        return;
    // From here on a failed check returns early, and the guard then ends the program.
    auto killApp = qScopeGuard([&] { session_.killApp(); });
    geometry_ = session_.display().geometry(session_.window());
    QTest::qWait(1500);
    clickAt(layout.at(QStringLiteral("usernameField")));
    session_.type(email);
    clickAt(layout.at(QStringLiteral("passwordField")));
    session_.type(password);
    // Emptied before the login click, so the request awaited below can only come from after this
    // point.
    QVERIFY(service.clearRequests());
    clickAt(layout.at(QStringLiteral("loginButton")));
    QVERIFY2(waitUntil(
                 [&] {
                     const QJsonArray requests = service.requests();
                     return !requests.isEmpty() &&
                            requests.last()[QStringLiteral("path")] == QLatin1String("etkinlik");
                 },
                 30000),
             "the event list was not requested after the login");
    QTest::qWait(1500);
    // The one event tile (the first bluish row at the left edge), then the upload screen.
    int tileTop = -1;
    QVERIFY2(waitUntil(
                 [&] {
                     const QImage now = session_.display().grab(session_.window());
                     // Scans column 30 downwards from row 72. Blue must exceed red by more than 30
                     // and be above 70: (29, 53, 87) passes, since 87 > 59 and 87 > 70. An empty
                     // grab has height 0, finds nothing and is tried again.
                     for (int y = 72; y < now.height() && tileTop < 0; ++y) {
                         const QColor colour = now.pixelColor(30, y);
                         if (colour.blue() > colour.red() + 30 && colour.blue() > 70)
                             tileTop = y;
                     }
                     return tileTop > 0;
                 },
                 30000),
             "no event tile");
    QTest::qWait(1000);
    // The middle of a 172 x 96 tile that starts 8 pixels from the left: x is 8 + 172 / 2 = 94, y
    // is 48 below its top.
    clickAt(QPoint(8 + 86, tileTop + 48));
    QVERIFY(waitUntil(
        [&] {
            return session_.display().grab(session_.window()).pixelColor(640, 10) ==
                   QColor("#1D3557");
        },
        30000));
    QTest::qWait(800);
    clickAt(layout.at(QStringLiteral("folderButton")));
    session_.answerFolderDialog(QStringLiteral("Select File"), photos.path());
    QTest::qWait(1000);

    // Nothing asked before sending.
    QCOMPARE(logind.inhibits(), 0);
    // Set before the click so that the first upload already meets it. The held request keeps the
    // run unfinished during the checks and the closing below.
    QVERIFY(service.setFaults({AppSession::heldUpload(20000)}));
    clickAt(layout.at(QStringLiteral("uploadButton")));
    QVERIFY2(logind.waitFor(1, 0, 30000), qPrintable(logind.lines().join('\n')));
    QCOMPARE(logind.lines().first(),
             QStringLiteral("Inhibit what=sleep:idle who=Snapvane why=\"Uploading photos to %1\" "
                            "mode=block -> lock 1")
                 .arg(title));
    // One lock covers the run: no further call and no release may be recorded while the upload is
    // held.
    QVERIFY(logind.staysQuiet(1000));

    // Closed with the first photo still held by the service.
    session_.stopApp();
    // The program has been stopped the regular way, so the guard has nothing left to kill.
    killApp.dismiss();
    QVERIFY2(logind.waitFor(1, 1, 10000), qPrintable(logind.lines().join('\n')));
    QCOMPARE(logind.lines().last(), QStringLiteral("released lock 1"));
    qInfo().noquote() << "recorded by the stand-in:\n" + logind.lines().join('\n');
    QVERIFY(service.clearFaults());
}

QTEST_MAIN(TestKeepAwake)
#include "tst_keep_awake.moc"
