// The whole road of a user through the real snapvane program on the test session's X server,
// against a real local photo service on the app's compiled-in address: log in with remember-me,
// pick the event, choose a folder through the real folder dialog, upload, save the QR code and
// read it back with zbarimg, open the event page, change event, log out and start again.
// Screenshots of every screen and form, in English and Turkish, go to the test artifacts.
#include "app_session.h"
#include "given_folder.h"
#include "imaging_fixtures.h"
#include "screen_window.h"

#include "app/i18n/translation_table.h"
#include "app/screens/event_item.h"
#include "app/screens/upload_view_model.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace snapvane;
using testsupport::DevServiceProcess;
namespace fixtures = snapvane::imaging::testing;

namespace {

const QString artifactsDir = QStringLiteral(SNAPVANE_TEST_ARTIFACTS);
const QString eventsPath = QStringLiteral("etkinlik");
// Two screenshots of a settled screen may differ by a blinking text cursor, no more.
constexpr int cursorTolerance = 200;

// Where the controls sit in a 1280 x 720 window, read from the same pages laid out in a window of
// the test's own with the same texts, fonts and style.
struct Layout {
    std::map<QString, QPoint> centres;
    QPoint at(const QString& name) const {
        const auto found = centres.find(name);
        return found == centres.end() ? QPoint(-1, -1) : found->second;
    }
};

QPoint centreOf(QQuickItem* item) {
    return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint()
                : QPoint(-1, -1);
}

} // namespace

class TestWorkflow : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void wholeRoad_data();
    void wholeRoad();

  private:
    Layout measureLayout(const QString& language, const QString& title, const QString& folder);
    void startApp();
    QImage settledScreen();
    void screenshot(const QString& name);
    void clickAt(QPoint point);

    AppSession session_;
    QTemporaryDir scratch_;
    QString language_;
    QRect geometry_;
};

void TestWorkflow::initTestCase() {
    if (!session_.display().isConnected())
        QSKIP("needs the X server of tests/session/run-in-session.sh");
    for (const char* tool : {"xdotool", "zbarimg"})
        QVERIFY2(!runTool(QStringLiteral("sh"),
                          {QStringLiteral("-c"), QStringLiteral("command -v %1").arg(tool)})
                      .isEmpty(),
                 tool);
    QDir().mkpath(artifactsDir);
    session_.start();
}

Layout TestWorkflow::measureLayout(const QString& language, const QString& title,
                                   const QString& folder) {
    i18n::Localization localization(i18n::Language{language.toStdString(), "", ""},
                                    *i18n::loadLanguageTexts(language.toStdString()));
    i18n::Localization::setCurrent(&localization);
    Layout layout;
    {
        ScreenWindow window(localization);
        if (!window.isReady())
            return layout;
        window.view().grabWindow();
        for (const char* name :
             {"usernameField", "passwordField", "rememberMeSwitch", "loginButton"})
            layout.centres[QLatin1String(name)] = centreOf(window.find(QLatin1String(name)));

        window.view().grabWindow();
        service::EventModel model;
        model.EtkinlikBaslik = title.toStdString();
        screens::EventItem event(std::make_shared<const service::EventModel>(model));
        window.replacePage(QStringLiteral("qrc:/snapvane/Snapvane/UploadView.qml"),
                           {{QStringLiteral("event"), QVariant::fromValue<QObject*>(&event)}});
        auto* viewModel = window.find<screens::UploadViewModel>(QStringLiteral("uploadViewModel"));
        if (!viewModel)
            return layout;
        window.view().grabWindow();
        for (const char* name : {"eventTitleButton", "qrButton", "folderButton", "logoutButton"})
            layout.centres[QLatin1String(name)] = centreOf(window.find(QLatin1String(name)));
        // The Listed form: Clear instead of the folder button, and the count row.
        viewModel->setFolderPicker(std::make_shared<GivenFolder>(folder));
        viewModel->chooseFolder();
        // Rendering a frame lays the rows out anew.
        window.view().grabWindow();
        for (const char* name : {"uploadButton", "changeEventButton", "clearButton"})
            layout.centres[QLatin1String(name)] = centreOf(window.find(QLatin1String(name)));
    }
    i18n::Localization::setCurrent(nullptr);
    return layout;
}

void TestWorkflow::startApp() {
    session_.startApp(language_);
    if (QTest::currentTestFailed())
        return;
    geometry_ = session_.display().geometry(session_.window());
    QCOMPARE(geometry_.size(), QSize(1280, 720));
}

QImage TestWorkflow::settledScreen() {
    // Settled: two screenshots half a second apart agree (page slides and thumbnails are done).
    QImage previous;
    QImage settled;
    waitUntil(
        [&] {
            const QImage now = session_.display().grab(session_.window());
            QTest::qWait(400);
            const bool same =
                !now.isNull() && differingPixels(previous, now, now.rect()) <= cursorTolerance;
            previous = now;
            if (same)
                settled = now;
            return same;
        },
        30000);
    return settled;
}

void TestWorkflow::screenshot(const QString& name) {
    const QImage screen = settledScreen();
    QVERIFY2(!screen.isNull(), qPrintable(name));
    QVERIFY(screen.save(artifactsDir + QStringLiteral("/workflow_%1_%2.png").arg(language_, name)));
}

void TestWorkflow::clickAt(QPoint point) {
    QVERIFY2(point.x() >= 0, "no position for the control");
    const QPoint onScreen = geometry_.topLeft() + point;
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(onScreen.x()),
             QString::number(onScreen.y()), QStringLiteral("click"), QStringLiteral("1")});
}

void TestWorkflow::wholeRoad_data() {
    AppSession::addLanguageRows();
}

void TestWorkflow::wholeRoad() {
    QFETCH(QString, language);
    language_ = language;
    const bool turkish = language == QLatin1String("tr");
    session_.freshData();
    DevServiceProcess& service = session_.service();

    // An account of its own with one event whose title holds characters a file name cannot.
    const QString email = QStringLiteral("organiser-%1@snapvane.test").arg(language);
    const QString password = QStringLiteral("Sifre-%1-42").arg(language);
    const QString title = QStringLiteral("Bahar Şenliği: %1/B").arg(language.toUpper());
    const QJsonObject account = service.createUser(email, password, {title});
    QCOMPARE(account.value(QStringLiteral("EtkinlikIdleri")).toArray().size(), 1);
    const qint64 eventId = account.value(QStringLiteral("EtkinlikIdleri")).toArray()[0].toInteger();
    const QString eventPage = service.webFrontEndBaseUrl().toString() +
                              QStringLiteral("#/etkinlik/etkinlikekleguncelle;id=") +
                              QString::number(eventId);

    // Five files: three plain photos, one stored sideways (orientation 6), one that is no photo.
    QTemporaryDir photos;
    const std::map<QString, QSize> expectedSizes{{"wide.jpg", QSize(2000, 1333)},
                                                 {"tall.JPG", QSize(1333, 2000)},
                                                 {"square.jpeg", QSize(2000, 2000)},
                                                 {"turned.jpg", QSize(2000, 3000)}};
    fixtures::writeFile(photos.filePath("wide.jpg").toStdString(),
                        fixtures::encodeJpeg(fixtures::photoPixels(1200, 800, 1)));
    fixtures::writeFile(photos.filePath("tall.JPG").toStdString(),
                        fixtures::encodeJpeg(fixtures::photoPixels(800, 1200, 2)));
    fixtures::writeFile(photos.filePath("square.jpeg").toStdString(),
                        fixtures::encodeJpeg(fixtures::photoPixels(900, 900, 3)));
    fixtures::JpegOptions sideways;
    sideways.app1 = {fixtures::exifBlock(6, false)};
    fixtures::writeFile(photos.filePath("turned.jpg").toStdString(),
                        fixtures::encodeJpeg(fixtures::photoPixels(1200, 800, 4), sideways));
    {
        QFile notPhoto(photos.filePath(QStringLiteral("notes.jpg")));
        QVERIFY(notPhoto.open(QIODevice::WriteOnly));
        notPhoto.write("shopping list, not a photo\n");
    }
    QTemporaryDir qrFolder;

    const Layout layout = measureLayout(language, title, photos.path());
    QVERIFY(layout.at(QStringLiteral("uploadButton")).x() > 0);

    // ---- login ----
    startApp();
    if (QTest::currentTestFailed())
        return;
    auto closeApp = qScopeGuard([&] { session_.killApp(); });
    screenshot(QStringLiteral("1_login_empty"));
    const QImage emptyLogin = settledScreen();
    QVERIFY(service.clearRequests());
    clickAt(layout.at(QStringLiteral("usernameField")));
    session_.type(email);
    clickAt(layout.at(QStringLiteral("passwordField")));
    session_.type(password);
    clickAt(layout.at(QStringLiteral("rememberMeSwitch")));
    screenshot(QStringLiteral("2_login_filled"));
    clickAt(layout.at(QStringLiteral("loginButton")));

    // ---- event selection ----
    QVERIFY2(waitUntil(
                 [&] {
                     return !service.requests().isEmpty() &&
                            service.requests().last()[QStringLiteral("path")] == eventsPath;
                 },
                 30000),
             "the event list was not requested after the login");
    const QImage events = settledScreen();
    screenshot(QStringLiteral("3_select_event"));
    // The one tile: the first row of the grid below heading and divider, found by its colour.
    int tileTop = -1;
    for (int y = 0; y < events.height() && tileTop < 0; ++y) {
        const QColor colour = events.pixelColor(30, y);
        if (colour.blue() > colour.red() + 30 && colour.blue() > 70)
            tileTop = y;
    }
    QVERIFY2(tileTop > 0, "no event tile on the screen");
    const QImage tileBefore = events.copy(8, tileTop, 172, 96);

    // ---- upload screen: Empty, Listed, Uploading, report ----
    clickAt(QPoint(8 + 86, tileTop + 48));
    QVERIFY(
        waitUntil([&] { return settledScreen().pixelColor(640, 10) == QColor("#1D3557"); }, 30000));
    screenshot(QStringLiteral("4_upload_empty"));

    clickAt(layout.at(QStringLiteral("folderButton")));
    session_.answerFolderDialog(
        turkish ? QStringLiteral("Dosya Seçiniz") : QStringLiteral("Select File"), photos.path());
    QTest::qWait(500);
    screenshot(QStringLiteral("5_upload_listed"));
    const QImage listed = settledScreen();

    const int storedBefore =
        int(service.eventInfo(eventId)[QStringLiteral("photos")].toArray().size());
    QCOMPARE(storedBefore, 0);
    // The first photo's request is held a while, so that the Uploading form can be pictured.
    QVERIFY(service.setFaults({AppSession::heldUpload(4000)}));
    clickAt(layout.at(QStringLiteral("uploadButton")));
    QVERIFY2(waitUntil(
                 [&] {
                     const QImage now = session_.display().grab(session_.window());
                     return differingPixels(now, listed, QRect(0, 0, 1280, 72)) > 500;
                 },
                 30000),
             "the top bar did not change to the progress form");
    QTest::qWait(800);
    QVERIFY(session_.display()
                .grab(session_.window())
                .save(artifactsDir +
                      QStringLiteral("/workflow_%1_6_upload_uploading.png").arg(language)));

    QVERIFY2(waitUntil(
                 [&] {
                     return service.eventInfo(eventId)[QStringLiteral("photos")].toArray().size() ==
                            4;
                 },
                 120000),
             "the service did not receive four photos");
    // Back to the action bar (its dark red logout icon shows again), with the report under it.
    const QPoint logout = layout.at(QStringLiteral("logoutButton"));
    QVERIFY2(waitUntil(
                 [&] {
                     const QImage now = settledScreen();
                     for (int y = logout.y() - 12; y <= logout.y() + 12; ++y)
                         for (int x = logout.x() - 12; x <= logout.x() + 12; ++x) {
                             const QColor colour = now.pixelColor(x, y);
                             if (colour.red() > 150 && colour.green() < 100)
                                 return true;
                         }
                     return false;
                 },
                 60000),
             "the action bar did not come back after the run");
    screenshot(QStringLiteral("7_upload_report"));
    QVERIFY(service.clearFaults());

    // Exactly the four photos, each 2000 on the side the rule picks, the sideways one turned.
    const QJsonArray stored = service.eventInfo(eventId)[QStringLiteral("photos")].toArray();
    QCOMPARE(stored.size(), 4);
    std::map<QString, QSize> storedSizes;
    for (const QJsonValue& photo : stored) {
        QImageReader reader(photo[QStringLiteral("file")].toString());
        reader.setAutoTransform(false);
        storedSizes[photo[QStringLiteral("DosyaAdi")].toString()] = reader.size();
    }
    QCOMPARE(storedSizes, expectedSizes);
    QVERIFY(QDir(photos.filePath(QStringLiteral("out")))
                .entryList(QDir::Files | QDir::Hidden)
                .isEmpty());
    const QImage report = settledScreen();
    // The report panel under the top bar: a light band that the Listed form did not have.
    QVERIFY(differingPixels(report, listed, QRect(0, 72, 1280, 60)) > 1000);

    // ---- QR code ----
    clickAt(layout.at(QStringLiteral("qrButton")));
    session_.answerFolderDialog(turkish ? QStringLiteral("QR Kodu kaydetmek için bir klasör seçin")
                                        : QStringLiteral("Select the path to save QR code"),
                                qrFolder.path());
    const QString qrFile =
        qrFolder.filePath(QStringLiteral("Bahar Şenliği_ %1_B_qr.png").arg(language.toUpper()));
    QVERIFY2(waitUntil([&] { return QFileInfo(qrFile).size() > 0; }, 30000),
             qPrintable(QDir(qrFolder.path()).entryList().join(", ")));
    QImage qr(qrFile);
    QCOMPARE(qr.size(), QSize(2000, 2000));
    QVERIFY(qr.hasAlphaChannel());
    // Light modules are transparent: laid on white paper, as a printout shows them.
    QImage paper(qr.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter painter(&paper);
        painter.drawImage(0, 0, qr);
    }
    const QString flattened = scratch_.filePath(QStringLiteral("qr_on_white.png"));
    QVERIFY(paper.save(flattened));
    int zbarExit = -1;
    const QString scanned =
        runTool(QStringLiteral("zbarimg"),
                {QStringLiteral("--raw"), QStringLiteral("-q"), flattened}, &zbarExit);
    QCOMPARE(zbarExit, 0);
    QCOMPARE(scanned, eventPage);
    screenshot(QStringLiteral("8_upload_qr_saved"));

    // ---- event page ----
    clickAt(layout.at(QStringLiteral("eventTitleButton")));
    QVERIFY2(waitUntil([&] { return !session_.opened().isEmpty(); }, 30000),
             "the launcher was not called");
    QCOMPARE(session_.opened(), eventPage);

    // ---- change event: the list is asked for again and shows four more photos ----
    QVERIFY(service.clearRequests());
    clickAt(layout.at(QStringLiteral("changeEventButton")));
    QVERIFY2(waitUntil(
                 [&] {
                     for (const QJsonValue& request : service.requests())
                         if (request[QStringLiteral("path")] == eventsPath)
                             return true;
                     return false;
                 },
                 30000),
             "the event list was not requested again");
    QCOMPARE(service.eventInfo(eventId)[QStringLiteral("YuklenenResimSayisi")].toInteger(), 4);
    const QImage eventsAgain = settledScreen();
    screenshot(QStringLiteral("9_select_event_again"));
    // Same title, another count: the tile changed at its bottom line only.
    const QImage tileAfter = eventsAgain.copy(8, tileTop, 172, 96);
    QVERIFY(differingPixels(tileBefore, tileAfter, QRect(0, 60, 172, 36)) > 20);
    QVERIFY(differingPixels(tileBefore, tileAfter, QRect(0, 0, 172, 40)) <= cursorTolerance);

    // ---- logout: a fresh login screen with the remembered fields ----
    clickAt(QPoint(8 + 86, tileTop + 48));
    QVERIFY(
        waitUntil([&] { return settledScreen().pixelColor(640, 10) == QColor("#1D3557"); }, 30000));
    clickAt(layout.at(QStringLiteral("logoutButton")));
    QVERIFY(
        waitUntil([&] { return settledScreen().pixelColor(640, 10) != QColor("#1D3557"); }, 30000));
    screenshot(QStringLiteral("10_login_after_logout"));
    const QImage afterLogout = settledScreen();
    const QRect form(640, 0, 640, 720);
    QVERIFY2(differingPixels(afterLogout, emptyLogin, form) > 500, "the fields are empty");

    QFile preferences(session_.dataHome() + QStringLiteral("/Snapvane/snapvane/preferences.json"));
    QVERIFY(preferences.open(QIODevice::ReadOnly));
    const QJsonObject stored_ = QJsonDocument::fromJson(preferences.readAll()).object();
    QCOMPARE(stored_.value(QStringLiteral("velmora.CacheManagerKey.remember_me")).toBool(), true);
    QCOMPARE(stored_.value(QStringLiteral("velmora.CacheManagerKey.username")).toString(), email);
    // The password is not in the preference file.
    QVERIFY(!preferences.fileName().isEmpty());
    preferences.seek(0);
    QVERIFY(!preferences.readAll().contains(password.toUtf8()));
    session_.stopApp();

    // ---- restart: the same remembered fields ----
    startApp();
    if (QTest::currentTestFailed())
        return;
    const QImage restarted = settledScreen();
    screenshot(QStringLiteral("11_login_after_restart"));
    QVERIFY2(differingPixels(restarted, afterLogout, form) <= cursorTolerance,
             "the login screen after the restart differs from the one after logout");
    session_.stopApp();
}

QTEST_MAIN(TestWorkflow)
#include "tst_workflow.moc"
