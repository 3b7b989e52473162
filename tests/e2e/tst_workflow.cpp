// The whole road of a user through the real snapvane program on the test session's X server,
// against a real local photo service on the app's compiled-in address: log in with remember-me,
// pick the event, choose a folder through the real folder dialog, upload, save the QR code and
// read it back with zbarimg, open the event page, change event, log out and start again.
// Screenshots of every screen and form, in English and Turkish, go to the test artifacts.
#include "dev_service_process.h"
#include "imaging_fixtures.h"
#include "screen_window.h"
#include "x_display.h"

#include "app/screens/event_item.h"
#include "app/screens/upload_view_model.h"
#include "app/shell/translation_table.h"
#include "app/upload/folder_picker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

using namespace snapvane;
using testsupport::DevServiceProcess;
namespace fixtures = snapvane::upload::testing;

namespace {

const QString binDir = QStringLiteral(SNAPVANE_BIN_DIR);
const QString artifactsDir = QStringLiteral(SNAPVANE_TEST_ARTIFACTS);
const QString uploadPath = QStringLiteral("etkinlikresim/etkinlikresimuncompress");
const QString eventsPath = QStringLiteral("etkinlik");
constexpr quint16 appPort = 47443; // the app's compiled-in service address
// Two screenshots of a settled screen may differ by a blinking text cursor, no more.
constexpr int cursorTolerance = 200;

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(100);
    }
    return true;
}

int differingPixels(const QImage& a, const QImage& b, const QRect& area) {
    if (a.size() != b.size())
        return area.width() * area.height();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class FixedPicker : public upload::FolderPicker {
  public:
    explicit FixedPicker(QString folder) : folder_(std::move(folder)) {}
    std::optional<QString> pickFolder(const QString&) override { return folder_; }

  private:
    QString folder_;
};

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
    void startApp(const QString& language);
    void stopApp();
    QImage settledScreen();
    void screenshot(const QString& name);
    void clickAt(QPoint point);
    void type(const QString& text);
    void answerFolderDialog(const QString& title, const QString& folder);
    QString eventPageOpened();

    XDisplay display_;
    std::unique_ptr<DevServiceProcess> service_;
    QTemporaryDir scratch_;
    QString language_;
    QString dataHome_;
    QString launcherLog_;
    std::unique_ptr<QProcess> app_;
    XDisplay::Window window_ = 0;
    QRect geometry_;
};

void TestWorkflow::initTestCase() {
    if (!display_.isConnected())
        QSKIP("needs the X server of tests/session/run-in-session.sh");
    QVERIFY(QFile::exists(binDir + QStringLiteral("/snapvane")));
    for (const char* tool : {"xdotool", "zbarimg"})
        QVERIFY2(!run(QStringLiteral("sh"),
                      {QStringLiteral("-c"), QStringLiteral("command -v %1").arg(tool)})
                      .isEmpty(),
                 tool);
    QDir().mkpath(artifactsDir);
    DevServiceProcess::Options options;
    options.port = appPort;
    options.tlsDir = DevServiceProcess::defaultTlsDir();
    service_ = std::make_unique<DevServiceProcess>(options);
    QVERIFY2(service_->isReady(), qPrintable(service_->errorText()));

    // The URL launcher hands the address to xdg-open from PATH: this one only writes it down.
    launcherLog_ = scratch_.filePath(QStringLiteral("opened.txt"));
    QDir().mkpath(scratch_.filePath(QStringLiteral("launcher")));
    QFile opener(scratch_.filePath(QStringLiteral("launcher/xdg-open")));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + launcherLog_.toUtf8() + "'\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

Layout TestWorkflow::measureLayout(const QString& language, const QString& title,
                                   const QString& folder) {
    shell::Localization localization(shell::Language{language.toStdString(), "", ""},
                                     *shell::loadLanguageTexts(language.toStdString()));
    shell::Localization::setCurrent(&localization);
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
        window.replacePage(QStringLiteral("qrc:/snapvane/screens/UploadView.qml"),
                           {{QStringLiteral("event"), QVariant::fromValue<QObject*>(&event)}});
        auto* viewModel = window.find<screens::UploadViewModel>(QStringLiteral("uploadViewModel"));
        if (!viewModel)
            return layout;
        window.view().grabWindow();
        for (const char* name : {"eventTitleButton", "qrButton", "folderButton", "logoutButton"})
            layout.centres[QLatin1String(name)] = centreOf(window.find(QLatin1String(name)));
        // The Listed form: Clear instead of the folder button, and the count row.
        viewModel->setFolderPicker(std::make_shared<FixedPicker>(folder));
        viewModel->chooseFolder();
        // Rendering a frame lays the rows out anew.
        window.view().grabWindow();
        for (const char* name : {"uploadButton", "changeEventButton", "clearButton"})
            layout.centres[QLatin1String(name)] = centreOf(window.find(QLatin1String(name)));
    }
    shell::Localization::setCurrent(nullptr);
    return layout;
}

void TestWorkflow::startApp(const QString& language) {
    app_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "LANG"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), language == QLatin1String("tr")
                                                   ? QStringLiteral("tr_TR.UTF-8")
                                                   : QStringLiteral("en_US.UTF-8"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome_);
    environment.insert(QStringLiteral("PATH"), scratch_.filePath(QStringLiteral("launcher")) +
                                                   QLatin1Char(':') +
                                                   environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    app_->setProcessEnvironment(environment);
    app_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app_->start(binDir + QStringLiteral("/snapvane"), {});
    QVERIFY2(app_->waitForStarted(10000), qPrintable(app_->errorString()));
    window_ = 0;
    QVERIFY2(waitUntil(
                 [&] {
                     const auto windows = display_.topLevelWindows(app_->processId());
                     if (windows.size() == 1 &&
                         display_.title(windows.first()) == QLatin1String("Snapvane"))
                         window_ = windows.first();
                     return window_ != 0 || app_->state() == QProcess::NotRunning;
                 },
                 30000),
             "no window appeared");
    QVERIFY(window_ != 0);
    geometry_ = display_.geometry(window_);
    QCOMPARE(geometry_.size(), QSize(1280, 720));
}

void TestWorkflow::stopApp() {
    display_.requestClose(window_);
    QVERIFY2(app_->waitForFinished(15000), "still running after the close request");
    QCOMPARE(app_->exitCode(), 0);
}

QImage TestWorkflow::settledScreen() {
    // Settled: two screenshots half a second apart agree (page slides and thumbnails are done).
    QImage previous;
    QImage settled;
    waitUntil(
        [&] {
            const QImage now = display_.grab(window_);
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
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(onScreen.x()), QString::number(onScreen.y()),
         QStringLiteral("click"), QStringLiteral("1")});
}

void TestWorkflow::type(const QString& text) {
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("25"), text});
}

void TestWorkflow::answerFolderDialog(const QString& title, const QString& folder) {
    // The dialog is a window of its own; typing the path into its line edit and Enter chooses.
    const auto findDialog = [&]() -> QString {
        const QStringList windows =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(app_->processId())})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : windows)
            if (display_.title(id.toUInt()) == title)
                return id;
        return {};
    };
    QString dialog;
    QVERIFY2(waitUntil(
                 [&] {
                     dialog = findDialog();
                     return !dialog.isEmpty();
                 },
                 30000),
             qPrintable(QStringLiteral("no dialog titled \"%1\"").arg(title)));
    // Wait until the dialog has drawn itself and listed its folder.
    QTest::qWait(1000);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
    type(folder);
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(waitUntil([&] { return findDialog().isEmpty(); }, 30000), "the dialog stayed open");
}

QString TestWorkflow::eventPageOpened() {
    QFile file(launcherLog_);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

void TestWorkflow::wholeRoad_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Turkish") << "tr";
}

void TestWorkflow::wholeRoad() {
    QFETCH(QString, language);
    language_ = language;
    const bool turkish = language == QLatin1String("tr");
    QTemporaryDir home;
    dataHome_ = home.filePath(QStringLiteral("data"));
    QFile::remove(launcherLog_);

    // An account of its own with one event whose title holds characters a file name cannot.
    const QString email = QStringLiteral("organiser-%1@snapvane.test").arg(language);
    const QString password = QStringLiteral("Sifre-%1-42").arg(language);
    const QString title = QStringLiteral("Bahar Şenliği: %1/B").arg(language.toUpper());
    const QJsonObject account = service_->createUser(email, password, {title});
    QCOMPARE(account.value(QStringLiteral("EtkinlikIdleri")).toArray().size(), 1);
    const qint64 eventId = account.value(QStringLiteral("EtkinlikIdleri")).toArray()[0].toInteger();
    const QString eventPage = service_->webFrontEndBaseUrl().toString() +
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
    startApp(language);
    if (QTest::currentTestFailed())
        return;
    auto closeApp = qScopeGuard([&] {
        if (app_ && app_->state() != QProcess::NotRunning) {
            app_->kill();
            app_->waitForFinished(5000);
        }
    });
    screenshot(QStringLiteral("1_login_empty"));
    const QImage emptyLogin = settledScreen();
    QVERIFY(service_->clearRequests());
    clickAt(layout.at(QStringLiteral("usernameField")));
    type(email);
    clickAt(layout.at(QStringLiteral("passwordField")));
    type(password);
    clickAt(layout.at(QStringLiteral("rememberMeSwitch")));
    screenshot(QStringLiteral("2_login_filled"));
    clickAt(layout.at(QStringLiteral("loginButton")));

    // ---- event selection ----
    QVERIFY2(waitUntil(
                 [&] {
                     return !service_->requests().isEmpty() &&
                            service_->requests().last()[QStringLiteral("path")] == eventsPath;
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
    answerFolderDialog(turkish ? QStringLiteral("Dosya Seçiniz") : QStringLiteral("Select File"),
                       photos.path());
    QTest::qWait(500);
    screenshot(QStringLiteral("5_upload_listed"));
    const QImage listed = settledScreen();

    const int storedBefore =
        int(service_->eventInfo(eventId)[QStringLiteral("photos")].toArray().size());
    QCOMPARE(storedBefore, 0);
    // The first photo's request is held a while, so that the Uploading form can be pictured.
    QVERIFY(service_->setFaults(
        {QJsonObject{{"method", "POST"}, {"path", uploadPath}, {"times", 1}, {"delayMs", 4000}}}));
    clickAt(layout.at(QStringLiteral("uploadButton")));
    QVERIFY2(waitUntil(
                 [&] {
                     const QImage now = display_.grab(window_);
                     return differingPixels(now, listed, QRect(0, 0, 1280, 72)) > 500;
                 },
                 30000),
             "the top bar did not change to the progress form");
    QTest::qWait(800);
    QVERIFY(display_.grab(window_).save(
        artifactsDir + QStringLiteral("/workflow_%1_6_upload_uploading.png").arg(language)));

    QVERIFY2(
        waitUntil(
            [&] {
                return service_->eventInfo(eventId)[QStringLiteral("photos")].toArray().size() == 4;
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
    QVERIFY(service_->clearFaults());

    // Exactly the four photos, each 2000 on the side the rule picks, the sideways one turned.
    const QJsonArray stored = service_->eventInfo(eventId)[QStringLiteral("photos")].toArray();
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
    answerFolderDialog(turkish ? QStringLiteral("QR Kodu kaydetmek için bir klasör seçin")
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
        run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), flattened},
            &zbarExit);
    QCOMPARE(zbarExit, 0);
    QCOMPARE(scanned, eventPage);
    screenshot(QStringLiteral("8_upload_qr_saved"));

    // ---- event page ----
    clickAt(layout.at(QStringLiteral("eventTitleButton")));
    QVERIFY2(waitUntil([&] { return !eventPageOpened().isEmpty(); }, 30000),
             "the launcher was not called");
    QCOMPARE(eventPageOpened(), eventPage);

    // ---- change event: the list is asked for again and shows four more photos ----
    QVERIFY(service_->clearRequests());
    clickAt(layout.at(QStringLiteral("changeEventButton")));
    QVERIFY2(waitUntil(
                 [&] {
                     for (const QJsonValue& request : service_->requests())
                         if (request[QStringLiteral("path")] == eventsPath)
                             return true;
                     return false;
                 },
                 30000),
             "the event list was not requested again");
    QCOMPARE(service_->eventInfo(eventId)[QStringLiteral("YuklenenResimSayisi")].toInteger(), 4);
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

    QFile preferences(dataHome_ + QStringLiteral("/Snapvane/snapvane/preferences.json"));
    QVERIFY(preferences.open(QIODevice::ReadOnly));
    const QJsonObject stored_ = QJsonDocument::fromJson(preferences.readAll()).object();
    QCOMPARE(stored_.value(QStringLiteral("velmora.CacheManagerKey.remember_me")).toBool(), true);
    QCOMPARE(stored_.value(QStringLiteral("velmora.CacheManagerKey.username")).toString(), email);
    // The password is not in the preference file.
    QVERIFY(!preferences.fileName().isEmpty());
    preferences.seek(0);
    QVERIFY(!preferences.readAll().contains(password.toUtf8()));
    stopApp();

    // ---- restart: the same remembered fields ----
    startApp(language);
    if (QTest::currentTestFailed())
        return;
    const QImage restarted = settledScreen();
    screenshot(QStringLiteral("11_login_after_restart"));
    QVERIFY2(differingPixels(restarted, afterLogout, form) <= cursorTolerance,
             "the login screen after the restart differs from the one after logout");
    stopApp();
}

QTEST_MAIN(TestWorkflow)
#include "tst_workflow.moc"
