// Start-up of the real snapvane program on an X server of the test's own: the window, its title
// and minimum size, the login screen in English or Turkish, closing, and a broken install.
#include "app_session.h"
#include "private_x_server.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString binDir = QStringLiteral(SNAPVANE_BIN_DIR);
const QString artifactsDir = QStringLiteral(SNAPVANE_TEST_ARTIFACTS);

// Looks at every fourth pixel in both directions, which is enough to tell a painted area from a
// blank one: a 640 x 720 half gives 160 x 180 = 28800 samples. The area has to lie inside the
// image.
int distinctColours(const QImage& image, const QRect& area) {
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); y += 4)
        for (int x = area.left(); x <= area.right(); x += 4)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// The test session's keyring, through the desktop's own tool, under the program's service name.
bool keyringStore(const QString& key, const QByteArray& secret) {
    // The secret goes through standard input, not the command line, and closing the channel marks
    // its end. A tool that cannot be started, hangs for 20 seconds or exits with an error all give
    // false.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=snapvane test"),
                QStringLiteral("server"), QStringLiteral("snapvane"), QStringLiteral("user"), key});
    tool.write(secret);
    tool.closeWriteChannel();
    return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

// Names the entry by the same two attributes, server and user, that keyringStore() gave it. The
// result is ignored, since this is clean-up.
void keyringClear(const QString& key) {
    QProcess::execute(QStringLiteral("secret-tool"),
                      {QStringLiteral("clear"), QStringLiteral("server"),
                       QStringLiteral("snapvane"), QStringLiteral("user"), key});
}

// The login screen of a 1280 x 720 window: splash on the left half, the form on the right.
const QRect splashArea(0, 0, 640, 720);
// Starts at x = 640, right after the splash's last column 639, so the two areas share no pixel and
// a change of text in the form cannot count against the splash.
const QRect formArea(640, 0, 640, 720);
// Two screenshots of the same screen may differ by a blinking text cursor, no more.
constexpr int sameScreenTolerance = 200;

// One run of the program in a fresh per-user data folder.
struct AppRun {
    // Declared before process, so destroyed after it: QProcess kills a program that is still
    // running and waits for it, and only then is its data folder removed. A test that returns
    // early on a failed check needs no clean-up of its own.
    QTemporaryDir home;
    QProcess process;
    XDisplay* display = nullptr; // the X server the program shows its window on
    XDisplay::Window window = 0;
    QImage screen;

    // Has to agree with the "data" folder that start() hands to appEnvironment(); otherwise
    // prepared preferences would lie where the program does not look.
    QString preferencesPath() const {
        return home.filePath(QStringLiteral("data/Snapvane/snapvane/preferences.json"));
    }
    // Reading empties the buffer: each call returns only what has arrived since the one before, so
    // keep the result in a variable when it is needed twice.
    QByteArray standardError() { return process.readAllStandardError(); }
};

} // namespace

// Each test starts the program through start(), waits in waitForLoginScreen() until its screen has
// settled, and ends with closeAndExpectExitZero(); the broken installs, which never get to a
// window, skip the last two. initTestCase() has to succeed first, because it creates the shared X
// server and the English and Turkish reference images that later screenshots are compared with. Qt
// Test runs no other test function when it fails or skips.
class TestAppStart : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void loginScreenLanguage_data();
    void loginScreenLanguage();
    void startsFromAnyWorkingDirectory_data();
    void startsFromAnyWorkingDirectory();
    void viewCoversTheWindowAfterResize_data();
    void viewCoversTheWindowAfterResize();
    void windowManagerKeepsTheMinimumSize_data();
    void windowManagerKeepsTheMinimumSize();
    void brokenInstallExitsWithOne_data();
    void brokenInstallExitsWithOne();

  private:
    std::unique_ptr<AppRun> start(const QString& program, const QString& language,
                                  const QByteArray& preferences = {},
                                  const QString& workingDirectory = {}, XDisplay* display = nullptr,
                                  const QString& displayName = {});
    void waitForLoginScreen(AppRun& run);
    void closeAndExpectExitZero(AppRun& run);

    // Declared before display_ so that the connection is destroyed first, while the server it
    // belongs to is still there.
    std::unique_ptr<PrivateXServer> server_;
    std::unique_ptr<XDisplay> display_;
    QImage english_;
    QImage turkish_;
};

// Starts the program and returns at once; waiting is left to the caller. Empty preferences mean
// that no file is written, not that an empty one is. display and displayName have to name the same
// X server and are passed together or not at all: the first is where the test looks for the
// window, the second where the program opens it.
std::unique_ptr<AppRun> TestAppStart::start(const QString& program, const QString& language,
                                            const QByteArray& preferences,
                                            const QString& workingDirectory, XDisplay* display,
                                            const QString& displayName) {
    auto run = std::make_unique<AppRun>();
    run->display = display ? display : display_.get();
    if (!preferences.isEmpty()) {
        // The folder does not exist yet in a fresh home, and the file has to be complete before
        // the process starts, because the program reads it during start-up.
        QDir().mkpath(QFileInfo(run->preferencesPath()).absolutePath());
        QFile file(run->preferencesPath());
        if (file.open(QIODevice::WriteOnly))
            file.write(preferences);
    }
    QProcessEnvironment environment =
        appEnvironment(language, run->home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("DISPLAY"),
                       displayName.isEmpty() ? server_->name() : displayName);
    run->process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        run->process.setWorkingDirectory(workingDirectory);
    // Each start passes two arguments, one of them with letters outside ASCII, so the tests also
    // cover a command line that is not empty.
    run->process.start(program, {QStringLiteral("--an-argument"), QStringLiteral("ünïcode")});
    return run;
}

// Goes through the start in stages, each with its own time limit: process, window, title, painted
// screen. On success run.window and run.screen are filled in. A failed check returns from this
// function only, so callers have to ask QTest::currentTestFailed() before they use either.
void TestAppStart::waitForLoginScreen(AppRun& run) {
    QVERIFY2(run.process.waitForStarted(10000), qPrintable(run.process.errorString()));
    const qint64 pid = run.process.processId();
    QVERIFY2(waitUntil(
                 [&] {
                     // Exactly one top-level window of this process counts; with none or two the
                     // search goes on. The end of the process stops the wait too, so a crash at
                     // start is reported with its error output at once and not after 60 seconds.
                     const QList<XDisplay::Window> windows = run.display->topLevelWindows(pid);
                     if (windows.size() == 1)
                         run.window = windows.first();
                     return run.window != 0 || run.process.state() == QProcess::NotRunning;
                 },
                 60000),
             "no window appeared");
    QVERIFY2(run.window != 0, run.standardError().constData());
    QVERIFY2(waitUntil([&] { return run.display->title(run.window) == QLatin1String("Snapvane"); },
                       30000),
             qPrintable(QStringLiteral("title stayed \"%1\"").arg(run.display->title(run.window))));
    // Painted: splash and form drawn, and two screenshots in a row agree.
    QImage previous;
    QVERIFY2(waitUntil(
                 [&] {
                     const QImage now = run.display->grab(run.window);
                     // The order matters: the sizes are compared before any pixel is read, so both
                     // areas lie inside the image. previous is null on the first pass, which
                     // therefore never settles; two full screenshots are needed at least. A window
                     // of one plain colour fails both colour counts.
                     const bool settled =
                         !now.isNull() && now.size() == QSize(1280, 720) &&
                         previous.size() == now.size() && distinctColours(now, splashArea) > 20 &&
                         distinctColours(now, formArea) > 5 &&
                         differingPixels(previous, now, now.rect()) <= sameScreenTolerance;
                     // Updated on the successful pass as well, so after the wait previous holds
                     // the very screenshot that passed, and that one becomes run.screen.
                     previous = now;
                     return settled;
                 },
                 30000),
             "the login screen was not painted");
    run.screen = previous;
}

// Asks the window to close, as a desktop's close button does, and expects the program to end by
// itself with code 0. Needs run.window, so it comes after a successful waitForLoginScreen().
void TestAppStart::closeAndExpectExitZero(AppRun& run) {
    QVERIFY(run.display->supportsDeleteWindow(run.window));
    run.display->requestClose(run.window);
    QVERIFY2(run.process.waitForFinished(30000), "still running after the close request");
    // Taken once and kept, because the next read would no longer contain this text.
    const QByteArray errors = run.standardError();
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    // A QML error in the screens shows up here with its qrc: address.
    QVERIFY2(!errors.contains("qrc:/"), errors.constData());
    QVERIFY(run.display->topLevelWindows(run.process.processId()).isEmpty());
}

void TestAppStart::initTestCase() {
    // The keyring rows write under the program's own service name: never in a real session.
    if (qgetenv("SNAPVANE_IN_SESSION") != "inner")
        QSKIP("runs inside tests/session/run-in-session.sh only");
    server_ = std::make_unique<PrivateXServer>();
    QVERIFY2(!server_->name().isEmpty(), "cannot start Xvfb");
    // The connection is made by display name, so the server has to be up and its name known before
    // this line.
    display_ = std::make_unique<XDisplay>(server_->name().toLatin1());
    QVERIFY(display_->isConnected());
    QVERIFY(QFile::exists(binDir + QStringLiteral("/snapvane")));
    QDir().mkpath(artifactsDir);

    // The two reference screens, one per language, kept as artifacts for people to look at.
    for (const auto& [language, image, file] :
         {std::tuple{QStringLiteral("en_US.UTF-8"), &english_, QStringLiteral("login_en.png")},
          std::tuple{QStringLiteral("tr_TR.UTF-8"), &turkish_, QStringLiteral("login_tr.png")}}) {
        // image points to english_ or turkish_, so each pass fills one of the members. The first
        // screen of each language is the reference itself; it is checked only for geometry, for
        // being painted and, after the loop, against the other language.
        auto run = start(binDir + QStringLiteral("/snapvane"), language);
        waitForLoginScreen(*run);
        if (QTest::currentTestFailed())
            return;
        const QRect area = display_->geometry(run->window);
        QCOMPARE(area, QRect(10, 10, 1280, 720));
        QCOMPARE(display_->minimumSize(run->window), std::optional<QSize>(QSize(800, 600)));
        *image = run->screen;
        QVERIFY(image->save(artifactsDir + QLatin1Char('/') + file));
        closeAndExpectExitZero(*run);
    }
    // Same splash, different texts in the form.
    QVERIFY2(differingPixels(english_, turkish_, splashArea) <= sameScreenTolerance,
             "the splash differs between the languages");
    // The limit of 500 lies well above the tolerance of 200. This gap is what lets
    // loginScreenLanguage() tell the languages apart: a form within 200 pixels of one reference
    // should be more than 500 off the other.
    QVERIFY2(differingPixels(english_, turkish_, formArea) > 500,
             "the form looks the same in English and Turkish");
}

void TestAppStart::loginScreenLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("preferences"); // the preference file before the start
    QTest::addColumn<bool>("keyringToken");      // a token of an earlier run in the keyring
    QTest::addColumn<bool>("turkish");

    // Builds a preference file with just the language in it: stored("tr") gives
    // {"velmora.locale":"tr"}.
    auto stored = [](const char* locale) {
        return R"({"velmora.locale":")" + QByteArray(locale) + R"("})";
    };
    QTest::newRow("English system") << "en_GB.UTF-8" << QByteArray() << false << false;
    QTest::newRow("German system") << "de_DE.UTF-8" << QByteArray() << false << false;
    // Only the language part of the system's locale decides, so Turkish with another region still
    // shows Turkish.
    QTest::newRow("Turkish system, other region") << "tr_CY.UTF-8" << QByteArray() << false << true;
    QTest::newRow("stored en on a Turkish system")
        << "tr_TR.UTF-8" << stored("en") << false << false;
    QTest::newRow("stored tr on an English system")
        << "en_US.UTF-8" << stored("tr") << false << true;
    // A stored language beats the system's even when it is not one the program knows: this row and
    // the next expect English on a Turkish system, not a fall back to Turkish.
    QTest::newRow("stored tr_TR shows English")
        << "tr_TR.UTF-8" << stored("tr_TR") << false << false;
    QTest::newRow("stored de shows English") << "tr_TR.UTF-8" << stored("de") << false << false;
    // The text breaks off after the comma, so it does not parse. The stored "en" must then have no
    // effect, and the system's Turkish is expected.
    QTest::newRow("damaged file, Turkish system")
        << "tr_TR.UTF-8" << QByteArray(R"({"velmora.locale":"en",)") << false << true;
    // No automatic login: the login screen comes first also with a token of an earlier run.
    QTest::newRow("token of an earlier run")
        << "en_US.UTF-8" << QByteArray(R"({"velmora.CacheManagerKey.remember_me":false})") << true
        << false;
}

void TestAppStart::loginScreenLanguage() {
    QFETCH(QString, language);
    QFETCH(QByteArray, preferences);
    QFETCH(bool, keyringToken);
    QFETCH(bool, turkish);
    if (keyringToken)
        QVERIFY(keyringStore(QStringLiteral("CacheManagerKey.token"), "token-of-an-earlier-run"));
    // Declared before run, so on every return below the program is stopped first and the token
    // removed afterwards. Without it the token would stay in the keyring for the rows that follow.
    auto forgetToken = qScopeGuard([&] {
        if (keyringToken)
            keyringClear(QStringLiteral("CacheManagerKey.token"));
    });
    auto run = start(binDir + QStringLiteral("/snapvane"), language, preferences);
    waitForLoginScreen(*run);
    if (QTest::currentTestFailed())
        return;
    const QImage& expected = turkish ? turkish_ : english_;
    const QImage& other = turkish ? english_ : turkish_;
    // Both distances are needed. With 30 pixels off the expected form and 4000 off the other the
    // row passes; 30 and 400 fails, because the screenshot then does not clearly belong to one
    // language.
    const int offExpected = differingPixels(run->screen, expected, formArea);
    const int offOther = differingPixels(run->screen, other, formArea);
    if (offExpected > sameScreenTolerance)
        run->screen.save(artifactsDir + QStringLiteral("/login_unexpected.png"));
    QVERIFY2(offExpected <= sameScreenTolerance && offOther > 500,
             qPrintable(QStringLiteral("%1 pixels off the expected screen, %2 off the other")
                            .arg(offExpected)
                            .arg(offOther)));
    // The folder is examined while the program is still running, so these checks speak of start-up
    // and not of anything written on closing.
    const QDir folder = QFileInfo(run->preferencesPath()).absoluteDir();
    const QStringList damaged =
        folder.entryList({QStringLiteral("preferences.json.damaged-*")}, QDir::Files);
    // Empty preferences stand for "no file" and need their own condition, since empty text does
    // not parse as an object either. Only the row with the cut-off JSON takes the other branch.
    if (QJsonDocument::fromJson(preferences).isObject() || preferences.isEmpty()) {
        // Start-up reads the preferences and never writes them.
        QVERIFY(damaged.isEmpty());
        QFile file(run->preferencesPath());
        if (!preferences.isEmpty()) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), preferences);
        } else {
            QVERIFY(!file.exists());
        }
    } else {
        // A damaged file is kept beside, unchanged, for the user to recover from.
        QCOMPARE(damaged.size(), 1);
        QFile file(folder.filePath(damaged.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), preferences);
    }
    closeAndExpectExitZero(*run);
}

void TestAppStart::startsFromAnyWorkingDirectory_data() {
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<QString>("program");
    QTest::newRow("root folder") << "/" << binDir + QStringLiteral("/snapvane");
    QTest::newRow("temporary folder") << QDir::tempPath() << binDir + QStringLiteral("/snapvane");
    // Relies on the path being resolved from the working directory and on binDir ending in "bin":
    // with /x/bin the program runs in /x and is found as /x/bin/snapvane.
    QTest::newRow("relative program path")
        << QFileInfo(binDir).absolutePath() << QStringLiteral("./bin/snapvane");
    // "link" is a marker, not a path: the test replaces it with a symbolic link that it creates
    // itself.
    QTest::newRow("through a symbolic link") << QDir::tempPath() << "link";
    // As the packages lay it out: the engine's data found from bin/ in lib/ and share/.
    QTest::newRow("installed under a prefix") << "/" << QStringLiteral(SNAPVANE_INSTALLED_PROGRAM);
}

void TestAppStart::startsFromAnyWorkingDirectory() {
    QFETCH(QString, workingDirectory);
    QFETCH(QString, program);
    // Lives longer than run, which is declared after it, so the link exists as long as the program
    // does. In the other rows the folder stays empty.
    QTemporaryDir linkDir;
    if (program == QLatin1String("link")) {
        // A link elsewhere still finds data/ beside the real program.
        program = linkDir.filePath(QStringLiteral("snapvane"));
        QVERIFY(QFile::link(binDir + QStringLiteral("/snapvane"), program));
    }
    auto run = start(program, QStringLiteral("en_US.UTF-8"), {}, workingDirectory);
    waitForLoginScreen(*run);
    if (QTest::currentTestFailed())
        return;
    // The whole screen, splash picture and logo included, as in the reference start.
    const int off = differingPixels(run->screen, english_, run->screen.rect());
    QVERIFY2(off <= sameScreenTolerance, qPrintable(QStringLiteral("%1 pixels differ").arg(off)));
    closeAndExpectExitZero(*run);
}

void TestAppStart::viewCoversTheWindowAfterResize_data() {
    QTest::addColumn<QList<QSize>>("sizes");
    // All sizes are applied in turn to one running program. Each differs from the one before and
    // the first from the 1280 x 720 start, so every step is a real change; the last is the minimum
    // size.
    QTest::newRow("smaller, then larger")
        << QList<QSize>{QSize(1000, 700), QSize(1600, 900), QSize(800, 600)};
}

void TestAppStart::viewCoversTheWindowAfterResize() {
    QFETCH(QList<QSize>, sizes);
    auto run = start(binDir + QStringLiteral("/snapvane"), QStringLiteral("en_US.UTF-8"));
    waitForLoginScreen(*run);
    if (QTest::currentTestFailed())
        return;
    for (const QSize& size : sizes) {
        display_->resize(run->window, size);
        // The engine's view, the one child of the host window, follows the client area.
        QVERIFY2(
            waitUntil(
                [&] {
                    // Asked again on every pass, because the resize reaches the window and its
                    // child at different moments. After the step to 1000 x 700 both have to report
                    // exactly that size. The count is checked before first() is called, which
                    // needs a list that is not empty.
                    const QList<XDisplay::Window> children = display_->children(run->window);
                    return display_->geometry(run->window).size() == size && children.size() == 1 &&
                           display_->geometry(children.first()).size() == size;
                },
                10000),
            qPrintable(
                QStringLiteral("view does not cover %1x%2").arg(size.width()).arg(size.height())));
    }
    closeAndExpectExitZero(*run);
}

void TestAppStart::windowManagerKeepsTheMinimumSize_data() {
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("below in both") << QSize(600, 400) << QSize(800, 600);
    // Each side is raised on its own: 500 x 700 keeps its height of 700 and only the width goes up
    // to 800.
    QTest::newRow("below in width") << QSize(500, 700) << QSize(800, 700);
    QTest::newRow("below in height") << QSize(1000, 300) << QSize(1000, 600);
    QTest::newRow("at the minimum") << QSize(800, 600) << QSize(800, 600);
    QTest::newRow("above") << QSize(900, 650) << QSize(900, 650);
}

void TestAppStart::windowManagerKeepsTheMinimumSize() {
    // A window manager enforces the size hints; on a private X server, so that it manages no
    // other test's windows.
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);
    const QString windowManager = QStandardPaths::findExecutable(QStringLiteral("evilwm"));
    if (windowManager.isEmpty())
        QSKIP("evilwm is not installed (scripts/deps installs it)");
    // The order of the declarations from here on is the order of the shutdown reversed: the
    // program goes first, then the window manager, then the connection, and the server last.
    PrivateXServer server;
    const QString displayName = server.name();
    QVERIFY2(!displayName.isEmpty(), "cannot start Xvfb");
    XDisplay display(displayName.toLatin1());
    QVERIFY(display.isConnected());

    QProcess manager;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this the window manager would take over the windows of the display the tests were
    // started on.
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    manager.setProcessEnvironment(environment);
    manager.start(windowManager, {QStringLiteral("-fn"), QStringLiteral("fixed")});
    auto stopManager = qScopeGuard([&] {
        manager.terminate();
        manager.waitForFinished(5000);
    });
    // The manager has to be in charge before the program opens its window, so that the window is
    // managed from the start.
    QVERIFY(waitUntil([&] { return display.windowManagerRunning(); }, 10000));

    auto run = start(binDir + QStringLiteral("/snapvane"), QStringLiteral("en_US.UTF-8"), {}, {},
                     &display, displayName);
    waitForLoginScreen(*run);
    if (QTest::currentTestFailed())
        return;
    // The resize only means something once the window has published its minimum size; before that
    // there is no limit to enforce.
    QVERIFY(waitUntil([&] { return display.minimumSize(run->window).has_value(); }, 10000));
    display.resize(run->window, requested);
    QVERIFY2(waitUntil([&] { return display.geometry(run->window).size() == expected; }, 10000),
             qPrintable(QStringLiteral("%1x%2 became %3x%4")
                            .arg(requested.width())
                            .arg(requested.height())
                            .arg(display.geometry(run->window).width())
                            .arg(display.geometry(run->window).height())));
    // ...and stays so once the program has seen the new size.
    QTest::qWait(300);
    QCOMPARE(display.geometry(run->window).size(), expected);
    closeAndExpectExitZero(*run);
}

void TestAppStart::brokenInstallExitsWithOne_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("app.so missing") << "missing";
    QTest::newRow("app.so not a library") << "corrupt";
    QTest::newRow("app.so empty") << "empty";
    QTest::newRow("app.so without the entry") << "no-entry";
    QTest::newRow("data folder missing") << "no-data";
}

// Builds an install with one fault in a temporary folder and expects the program to give up with
// exit code 1 and a short message. It does not call waitForLoginScreen(), as no window is
// expected.
void TestAppStart::brokenInstallExitsWithOne() {
    QFETCH(QString, fault);
    // A copy of the install with the fault; the program finds its libraries beside itself.
    QTemporaryDir install;
    const QDir bin(binDir);
    // Takes only the program and the libraries beside it. The data folder is left out, so app.so
    // is absent until a case below creates it; "missing" and "no-data" add no file at all.
    for (const QString& file :
         bin.entryList({QStringLiteral("snapvane"), QStringLiteral("*.so")}, QDir::Files))
        QVERIFY(QFile::copy(bin.filePath(file), install.filePath(file)));
    QFile::setPermissions(install.filePath(QStringLiteral("snapvane")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString module = install.filePath(QStringLiteral("data/app.so"));
    if (fault != QLatin1String("no-data"))
        QVERIFY(QDir().mkpath(install.filePath(QStringLiteral("data/velmora_assets"))));
    // Opening for writing already creates the file, which is all that "empty" needs.
    if (fault == QLatin1String("corrupt") || fault == QLatin1String("empty")) {
        QFile file(module);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The literal is split because "\x7fE" would read the E as another hex digit. The 25 bytes
        // are the 0x7f and 24 characters; repeated 100 times they give a file of 2500 bytes that
        // starts like a library and is none.
        if (fault == QLatin1String("corrupt"))
            file.write(QByteArray("\x7f"
                                  "ELF not really a library",
                                  25)
                           .repeated(100));
    } else if (fault == QLatin1String("no-entry")) {
        // A real shared library, just not the application module.
        QVERIFY(QFile::copy(bin.filePath(QStringLiteral("libwindow_effects_plugin.so")), module));
    }

    auto run = start(install.filePath(QStringLiteral("snapvane")), QStringLiteral("en_US.UTF-8"));
    QVERIFY(run->process.waitForStarted(10000));
    QVERIFY2(run->process.waitForFinished(60000), "a broken install must not hang");
    const QByteArray errors = run->standardError();
    QCOMPARE(run->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run->process.exitCode(), 1);
    // trimmed() removes the final line break, which would otherwise make the last entry of the
    // list empty.
    const QList<QByteArray> lines = errors.trimmed().split('\n');
    QVERIFY2(lines.last() == "Failed to create view controller.", errors.constData());
    // The reason names the module, so that the user knows which file to look at.
    QVERIFY2(errors.contains("app.so"), errors.constData());
    QVERIFY2(lines.size() <= 3, errors.constData());
}

// The test itself needs no GUI application object: the windows belong to the program, a separate
// process, and are looked at through XDisplay.
QTEST_GUILESS_MAIN(TestAppStart)
#include "tst_app_start.moc"
