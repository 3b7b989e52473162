// The real snapvane program as an assistive tool sees it: with the session's accessibility
// switch on, every screen's controls are found on the AT-SPI bus by role and name, in English
// and in Turkish, and the whole road (log in, pick the event, choose the folder, upload, cancel,
// close the report, QR code, event page, change event, log out) is driven by keys and
// accessibility actions alone, with no screen position. The trees go to the test artifacts.
#include "app_session.h"
#include "atspi_probe.h"

#include "app/i18n/translation_table.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using snapvane::testsupport::DevServiceProcess;

namespace {

const QString artifactsDir = QStringLiteral(SNAPVANE_TEST_ARTIFACTS);

// A named control: its AT-SPI role and accessible name.
struct Control {
    QString role;
    QString name;
};

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void wholeRoad_data();
    void wholeRoad();

  private:
    QString text(const char* key) const;
    void startApp();
    void focusView();
    void key(const QString& keys) { session_.key(keys); }
    void type(const QString& text) { session_.type(text); }
    void expectControls(const QString& screen, const QList<Control>& controls);
    void answerFolderDialog(const QString& title, const QString& folder);

    AppSession session_;
    std::unique_ptr<AtspiProbe> probe_;
    QString language_;
    nlohmann::json texts_;
    XDisplay::Window view_ = 0;
};

QString TestAccessibility::text(const char* key) const {
    const QString dotted = QLatin1String(key);
    const auto section = texts_.find(dotted.section(QLatin1Char('.'), 0, 0).toStdString());
    if (section == texts_.end())
        return dotted;
    const auto value = section->find(dotted.section(QLatin1Char('.'), 1).toStdString());
    return value == section->end() ? dotted : QString::fromStdString(value->get<std::string>());
}

void TestAccessibility::initTestCase() {
    if (!session_.display().isConnected())
        QSKIP("needs the X server of tests/session/run-in-session.sh");
    QVERIFY2(runTool(QStringLiteral(SNAPVANE_SYSTEM_PYTHON),
                     {QStringLiteral("-c"),
                      QStringLiteral(
                          "import gi; gi.require_version('Atspi', '2.0'); print('ok')")}) == "ok",
             "needs the AT-SPI client library of the system's Python (scripts/deps installs it)");
    QDir().mkpath(artifactsDir);

    probe_ = std::make_unique<AtspiProbe>();
    QVERIFY2(probe_->isRunning(), qPrintable(probe_->errorText()));
    // What a screen reader does when it starts: turn the desktop's accessibility switch on.
    QVERIFY2(probe_->setAccessibilityEnabled(true),
             qPrintable("no accessibility bus in the session: " + probe_->errorText()));
    session_.start();
}

void TestAccessibility::cleanupTestCase() {
    // Other tests of the session run as on a desktop without assistive tools.
    if (probe_)
        probe_->setAccessibilityEnabled(false);
}

void TestAccessibility::startApp() {
    session_.startApp(language_);
    if (QTest::currentTestFailed())
        return;
    probe_->setProcess(session_.app().processId());
    // Keys go to the engine's view embedded in the window, where a window manager would send
    // them after a click on the window; this session has no window manager.
    XDisplay& display = session_.display();
    QVERIFY(waitUntil([&] { return !display.children(session_.window()).isEmpty(); }, 10000));
    view_ = display.children(session_.window()).first();
    focusView();
}

void TestAccessibility::focusView() {
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(view_)});
}

void TestAccessibility::expectControls(const QString& screen, const QList<Control>& controls) {
    for (const Control& control : controls)
        QVERIFY2(probe_->waitFor(control.role, control.name, 10000),
                 qPrintable(QStringLiteral("%1: no %2 in\n%3")
                                .arg(screen, AtspiProbe::line(control.role, control.name),
                                     probe_->tree().join(QLatin1Char('\n')))));
    // The tree once the screen is there (the page before it may still be sliding out), as the
    // report shows it.
    QTest::qWait(600);
    QFile file(artifactsDir + QStringLiteral("/accessibility_%1_%2.txt").arg(language_, screen));
    if (file.open(QIODevice::WriteOnly))
        file.write(probe_->tree().join(QLatin1Char('\n')).toUtf8() + '\n');
}

void TestAccessibility::answerFolderDialog(const QString& title, const QString& folder) {
    session_.answerFolderDialog(title, folder);
    // The keyboard back on the program's view, as the window manager a desktop has would do.
    focusView();
}

void TestAccessibility::wholeRoad_data() {
    AppSession::addLanguageRows();
}

void TestAccessibility::wholeRoad() {
    QFETCH(QString, language);
    language_ = language;
    texts_ = *snapvane::i18n::loadLanguageTexts(language.toStdString());
    session_.freshData();
    DevServiceProcess& service = session_.service();

    // Three events; the last one's title is longer than its tile shows.
    const QString email = QStringLiteral("reader-%1@snapvane.test").arg(language);
    const QString password = QStringLiteral("Sifre-%1-7").arg(language);
    const QString first = QStringLiteral("Bahar Şenliği %1").arg(language.toUpper());
    const QString second = QStringLiteral("Mezuniyet %1").arg(language.toUpper());
    const QString longTitle =
        QStringLiteral("Yıl sonu konseri ve ödül töreni, büyük salon, tüm sınıflar ve veliler, "
                       "akşam yemeği ile birlikte, %1")
            .arg(language.toUpper());
    const QJsonObject account = service.createUser(email, password, {first, second, longTitle});
    QCOMPARE(account.value(QStringLiteral("EtkinlikIdleri")).toArray().size(), 3);
    const qint64 eventId = account.value(QStringLiteral("EtkinlikIdleri")).toArray()[0].toInteger();

    QTemporaryDir photos;
    const QStringList names{"a.jpg", "b.jpg", "c.jpg"};
    // Three different photos: copies under other names would be passed over, not uploaded.
    for (const QString& name : names) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 100 + 30 * int(names.indexOf(name))));
        QVERIFY(image.save(photos.filePath(name), "JPEG"));
    }
    QTemporaryDir qrFolder;

    const QString pushButton = QStringLiteral("push button");

    // ---- login ----
    startApp();
    if (QTest::currentTestFailed())
        return;
    auto closeApp = qScopeGuard([&] { session_.killApp(); });
    const Control username{QStringLiteral("text"), text("login.username")};
    // Qt 6.4 leaves a password field's name empty on the bus; its label arrives as the
    // description, which screen readers read with it.
    const Control passwordField{QStringLiteral("password text"), QString()};
    const Control login{pushButton, text("login.login")};
    const Control rememberMe{QStringLiteral("check box"), text("login.rememberMe")};
    expectControls(QStringLiteral("1_login"),
                   {{QStringLiteral("frame"), QStringLiteral("Snapvane")},
                    username,
                    passwordField,
                    login,
                    rememberMe,
                    {QStringLiteral("image"), QStringLiteral("Snapvane")}});
    // The keyboard starts in the user name field; Tab goes on in reading order.
    QCOMPARE(probe_->find(passwordField.role, passwordField.name)
                 .value(QStringLiteral("description"))
                 .toString(),
             text("login.password"));
    QVERIFY2(probe_->waitFocused(username.role, username.name), qPrintable(probe_->focused()));
    type(email);
    key(QStringLiteral("Tab"));
    QVERIFY2(probe_->waitFocused(passwordField.role, passwordField.name),
             qPrintable(probe_->focused()));
    type(QStringLiteral("not the password"));
    key(QStringLiteral("Return"));
    // A refusal is an alert that a screen reader speaks.
    QVERIFY2(probe_->waitFor(QStringLiteral("alert"), text("login.wrongCredentials")),
             qPrintable(probe_->tree().join(QLatin1Char('\n'))));
    expectControls(QStringLiteral("2_login_refused"),
                   {{QStringLiteral("alert"), text("login.wrongCredentials")}});
    key(QStringLiteral("ctrl+a"));
    type(password);
    key(QStringLiteral("Tab"));
    QVERIFY2(probe_->waitFocused(login.role, login.name), qPrintable(probe_->focused()));
    key(QStringLiteral("Tab"));
    QVERIFY2(probe_->waitFocused(rememberMe.role, rememberMe.name), qPrintable(probe_->focused()));
    QVERIFY(!probe_->find(rememberMe.role, rememberMe.name)
                 .value(QStringLiteral("states"))
                 .toArray()
                 .contains(QStringLiteral("checked")));
    key(QStringLiteral("space"));
    QVERIFY(waitUntil(
        [&] {
            return probe_->find(rememberMe.role, rememberMe.name)
                .value(QStringLiteral("states"))
                .toArray()
                .contains(QStringLiteral("checked"));
        },
        10000));
    key(QStringLiteral("shift+Tab"));
    QVERIFY2(probe_->waitFocused(login.role, login.name), qPrintable(probe_->focused()));
    key(QStringLiteral("Return"));

    // ---- event selection: arrows between tiles, Home and End, Enter opens ----
    const QString photosText = text("selectEvent.photos");
    expectControls(QStringLiteral("3_select_event"),
                   {{QStringLiteral("label"), text("selectEvent.selectEvent")},
                    {QStringLiteral("list"), text("selectEvent.events")},
                    {pushButton, first},
                    {pushButton, second},
                    {pushButton, longTitle}});
    QCOMPARE(probe_->find(pushButton, first).value(QStringLiteral("description")).toString(),
             QStringLiteral("0 ") + photosText);
    QVERIFY2(probe_->waitFocused(pushButton, first), qPrintable(probe_->focused()));
    key(QStringLiteral("Right"));
    QVERIFY2(probe_->waitFocused(pushButton, second), qPrintable(probe_->focused()));
    key(QStringLiteral("End"));
    QVERIFY2(probe_->waitFocused(pushButton, longTitle), qPrintable(probe_->focused()));
    // The tile cuts this title: the whole of it shows as a tooltip for the focused tile.
    QVERIFY2(probe_->waitFor(QStringLiteral("tool tip"), longTitle, 10000),
             qPrintable(probe_->tree().join(QLatin1Char('\n'))));
    key(QStringLiteral("Home"));
    QVERIFY2(probe_->waitFocused(pushButton, first), qPrintable(probe_->focused()));
    key(QStringLiteral("Return"));

    // ---- upload screen, Empty: Tab through the action bar ----
    const Control titleLink{pushButton, first};
    const Control qrButton{pushButton, text("uploadView.generateQr")};
    const Control changeEvent{pushButton, text("uploadView.changeEventButtonText")};
    const Control folderButton{pushButton, text("uploadView.selectFolder")};
    const Control logout{pushButton, text("uploadView.logout")};
    expectControls(QStringLiteral("4_upload_empty"),
                   {titleLink,
                    qrButton,
                    changeEvent,
                    folderButton,
                    logout,
                    {QStringLiteral("label"), text("uploadView.emptyStateText")}});
    QCOMPARE(probe_->find(titleLink.role, titleLink.name)
                 .value(QStringLiteral("description"))
                 .toString(),
             text("uploadView.openEventPage"));
    for (const Control& next : {titleLink, qrButton, changeEvent, folderButton, logout}) {
        key(QStringLiteral("Tab"));
        QVERIFY2(probe_->waitFocused(next.role, next.name), qPrintable(probe_->focused()));
    }
    key(QStringLiteral("shift+Tab"));
    QVERIFY2(probe_->waitFocused(folderButton.role, folderButton.name),
             qPrintable(probe_->focused()));
    key(QStringLiteral("Return"));
    answerFolderDialog(text("uploadView.selectFile"), photos.path());

    // ---- Listed: Ctrl+U uploads, Escape cancels, Escape closes the report ----
    const Control count{QStringLiteral("label"), QStringLiteral("3 ") + text("uploadView.photos")};
    const Control aspect{pushButton, text("uploadView.aspect")};
    const Control upload{pushButton, text("uploadView.upload")};
    const Control clear{pushButton, text("uploadView.clear")};
    const Control photoGrid{QStringLiteral("list"), text("uploadView.photoGrid")};
    expectControls(QStringLiteral("5_upload_listed"), {titleLink, qrButton, changeEvent, clear,
                                                       logout, count, aspect, upload, photoGrid});
    // One item per photo, named by its file, in the order of the listing.
    QStringList listed;
    for (const QString& line : probe_->tree())
        if (line.trimmed().startsWith(QStringLiteral("list item \"")))
            listed << line.trimmed().section(QLatin1Char('"'), 1, 1);
    QCOMPARE(listed.size(), names.size());
    for (const QString& name : names)
        QVERIFY2(listed.contains(name), qPrintable(listed.join(", ")));
    QCOMPARE(probe_->find(aspect.role, aspect.name).value(QStringLiteral("description")).toString(),
             text("uploadView.aspectDescription"));

    // Keep watching: an assistive tool's Toggle turns it on and off again, and the state says so.
    const Control keepWatching{QStringLiteral("check box"), text("uploadView.keepWatching")};
    const auto checked = [&] {
        return probe_->find(keepWatching.role, keepWatching.name)
            .value(QStringLiteral("states"))
            .toArray()
            .contains(QStringLiteral("checked"));
    };
    QVERIFY2(probe_->waitFor(keepWatching.role, keepWatching.name, 10000),
             qPrintable(probe_->tree().join(QLatin1Char('\n'))));
    QVERIFY(!checked());
    QVERIFY2(probe_->act(keepWatching.role, keepWatching.name, QStringLiteral("Toggle")),
             qPrintable(probe_->errorText()));
    QVERIFY(waitUntil(checked, 10000));
    QVERIFY2(probe_->act(keepWatching.role, keepWatching.name, QStringLiteral("Toggle")),
             qPrintable(probe_->errorText()));
    QVERIFY(waitUntil([&] { return !checked(); }, 10000));

    // The first photo is held long enough to see the Uploading form and to cancel.
    QVERIFY(service.setFaults({AppSession::heldUpload(5000)}));
    key(QStringLiteral("ctrl+u"));
    const Control cancel{pushButton, text("uploadView.cancel")};
    QVERIFY(probe_->waitFor(cancel.role, cancel.name));
    QVERIFY2(waitUntil(
                 [&] {
                     for (const QString& line : probe_->tree())
                         if (line.trimmed().startsWith(QStringLiteral("progress bar \"") +
                                                       text("uploadView.uploading")))
                             return true;
                     return false;
                 },
                 10000),
             qPrintable(probe_->tree().join(QLatin1Char('\n'))));
    expectControls(QStringLiteral("6_upload_uploading"), {cancel, aspect, count, photoGrid});
    // During a run the action bar is gone from the tree, not merely hidden on the screen.
    QVERIFY(!probe_->find(logout.role, logout.name).value(QStringLiteral("found")).toBool());
    key(QStringLiteral("Escape"));
    QVERIFY2(probe_->waitFor(upload.role, upload.name, 60000), "the run did not stop on Escape");
    QVERIFY(service.clearFaults());
    const qint64 beforeSecondRun =
        service.eventInfo(eventId)[QStringLiteral("photos")].toArray().size();
    QVERIFY(beforeSecondRun < 3);

    // The cancelled run's report and the count row offer the photos not yet uploaded, each a
    // Tab stop.
    const Control report{QStringLiteral("panel"), text("uploadView.report")};
    const Control remaining{pushButton,
                            text("uploadView.uploadRemaining").arg(3 - beforeSecondRun)};
    expectControls(
        QStringLiteral("7_upload_cancelled"),
        {report,
         remaining,
         {QStringLiteral("label"), text("uploadView.alreadyUploaded").arg(beforeSecondRun)}});
    for (int i = 0; i < 16 && probe_->focused() != AtspiProbe::line(remaining.role, remaining.name);
         ++i)
        key(QStringLiteral("Tab"));
    QVERIFY2(probe_->waitFocused(remaining.role, remaining.name), qPrintable(probe_->focused()));

    key(QStringLiteral("ctrl+u"));
    const Control closeReport{pushButton, text("uploadView.closeReport")};
    QVERIFY2(probe_->waitFor(report.role, report.name, 120000), "no report after the run");
    expectControls(
        QStringLiteral("8_upload_report"),
        {report, closeReport, {QStringLiteral("label"), text("uploadView.allUploaded")}});
    QCOMPARE(service.eventInfo(eventId)[QStringLiteral("YuklenenResimSayisi")].toInteger(),
             beforeSecondRun + 3);
    key(QStringLiteral("Escape"));
    QVERIFY2(probe_->waitGone(report.role, report.name), "Escape left the report open");

    // The photo grid: one Tab stop, arrows and End between the photos.
    const QString item = QStringLiteral("list item");
    for (int i = 0; i < 12 && probe_->focused() != AtspiProbe::line(item, listed.first()); ++i)
        key(QStringLiteral("Tab"));
    QVERIFY2(probe_->waitFocused(item, listed.first()), qPrintable(probe_->focused()));
    key(QStringLiteral("End"));
    QVERIFY2(probe_->waitFocused(item, listed.last()), qPrintable(probe_->focused()));
    key(QStringLiteral("Left"));
    QVERIFY2(probe_->waitFocused(item, listed[1]), qPrintable(probe_->focused()));
    key(QStringLiteral("Home"));
    QVERIFY2(probe_->waitFocused(item, listed.first()), qPrintable(probe_->focused()));

    // ---- QR code and event page, by accessibility actions ----
    QVERIFY2(probe_->act(qrButton.role, qrButton.name, QStringLiteral("Press")),
             qPrintable(probe_->errorText()));
    answerFolderDialog(text("uploadView.qrPath"), qrFolder.path());
    QVERIFY(
        waitUntil([&] { return !QDir(qrFolder.path()).entryList(QDir::Files).isEmpty(); }, 30000));
    QVERIFY2(probe_->act(titleLink.role, titleLink.name, QStringLiteral("Press")),
             qPrintable(probe_->errorText()));
    QVERIFY2(waitUntil([&] { return !session_.opened().isEmpty(); }, 30000),
             "the launcher was not called");
    QVERIFY(session_.opened().endsWith(QStringLiteral(";id=") + QString::number(eventId)));

    // ---- change event, open the event again, log out ----
    QVERIFY2(probe_->act(changeEvent.role, changeEvent.name, QStringLiteral("Press")),
             qPrintable(probe_->errorText()));
    QVERIFY(probe_->waitFor(QStringLiteral("list"), text("selectEvent.events")));
    // The pages slide over each other for a moment: the upload page's controls, among them a
    // push button named as the event, are on the bus until it has left.
    QVERIFY2(probe_->waitGone(logout.role, logout.name), "the upload page stayed");
    QVERIFY(probe_->waitFor(pushButton, first));
    // The tile counts the photos of both runs.
    QCOMPARE(probe_->find(pushButton, first).value(QStringLiteral("description")).toString(),
             QString::number(beforeSecondRun + 3) + QLatin1Char(' ') + photosText);
    QVERIFY2(probe_->act(pushButton, first, QStringLiteral("Press")),
             qPrintable(probe_->errorText()));
    QVERIFY2(probe_->waitGone(QStringLiteral("list"), text("selectEvent.events")),
             "the event list stayed");
    QVERIFY(probe_->waitFor(logout.role, logout.name));
    QVERIFY2(probe_->act(logout.role, logout.name, QStringLiteral("Press")),
             qPrintable(probe_->errorText()));
    QVERIFY(probe_->waitFor(login.role, login.name));
    // Remember-me was on: the user name is back in its field.
    QVERIFY(waitUntil(
        [&] {
            return probe_->find(username.role, username.name).value(QStringLiteral("text")) ==
                   email;
        },
        10000));

    session_.stopApp();
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
