/*
 * Drives the real program from outside, through its process, its X windows and simulated
 * keystrokes. start() comes first and prepares the service and a replacement xdg-open; freshData()
 * then gives a test its own data folder, and startApp() passes both the folder and the launcher to
 * the program through its environment. startApp() also records the window that stopApp() later
 * closes, while keystrokes go to whatever has the focus. Slow steps poll through waitUntil, which
 * keeps the test's event loop running. A failed check marks the current test as failed but by
 * default returns only from the step it is in.
 */
#include "app_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using snapvane::testsupport::DevServiceProcess;

namespace {

// The service has to listen on exactly this port, so two sessions side by side would compete for
// it.
constexpr quint16 appPort = 47443; // the app's compiled-in service address

} // namespace

// The condition is asked before the clock, so one that already holds succeeds even with a timeout
// of 0. With 250 ms it is asked at about 0, 100, 200 and 300 ms before giving up.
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

// The area must lie inside both pictures. QRect's right() and bottom() are the last pixels inside,
// hence the inclusive loops: left 10 and width 5 cover columns 10 to 14.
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

QString runTool(const QString& program, const QStringList& arguments, int* exitCode) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QProcessEnvironment appEnvironment(const QString& locale, const QString& dataHome) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL and LC_MESSAGES take precedence over LANG, and LANGUAGE can override the message
    // language, so any of them left in place could defeat the locale set below.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "LANG"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), locale);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    return environment;
}

QJsonObject AppSession::heldUpload(int delayMs) {
    return {{"method", "POST"},
            {"path", "etkinlikresim/etkinlikresimuncompress"},
            {"times", 1},
            {"delayMs", delayMs}};
}

void AppSession::start() {
    QVERIFY(QFile::exists(QStringLiteral(SNAPVANE_BIN_DIR "/snapvane")));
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
    // The script appends one line per argument, and the quotes around the log path keep spaces in
    // it intact.
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + launcherLog_.toUtf8() + "'\n");
    // Closing writes the script out, and the execute bit is needed because a PATH lookup passes
    // over files without it.
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void AppSession::addLanguageRows() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Turkish") << "tr";
}

void AppSession::freshData() {
    // Replacing the directory object deletes the previous folder with its contents, so the program
    // should have ended before this.
    home_ = std::make_unique<QTemporaryDir>();
    forgetOpened();
}

void AppSession::startApp(const QString& language) {
    app_ = std::make_unique<QProcess>();
    QProcessEnvironment environment =
        appEnvironment(language == QLatin1String("tr") ? QStringLiteral("tr_TR.UTF-8")
                                                       : QStringLiteral("en_US.UTF-8"),
                       dataHome());
    // The launcher folder goes first, so its xdg-open is found before the system's. Only the
    // program gets this PATH; the test's own tools keep theirs.
    environment.insert(QStringLiteral("PATH"), scratch_.filePath(QStringLiteral("launcher")) +
                                                   QLatin1Char(':') +
                                                   environment.value(QStringLiteral("PATH")));
    app_->setProcessEnvironment(environment);
    app_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app_->start(QStringLiteral(SNAPVANE_BIN_DIR "/snapvane"), {});
    QVERIFY2(app_->waitForStarted(10000), qPrintable(app_->errorString()));
    // Clearing the old id keeps a window from an earlier start from satisfying the wait.
    window_ = 0;
    QVERIFY2(waitUntil(
                 [&] {
                     const auto windows = display_.topLevelWindows(app_->processId());
                     if (windows.size() == 1 &&
                         display_.title(windows.first()) == QLatin1String("Snapvane"))
                         window_ = windows.first();
                     // The wait also ends when the program exits early, instead of using up the 30
                     // seconds. The check of window_ after it tells that case from success.
                     return window_ != 0 || app_->state() == QProcess::NotRunning;
                 },
                 30000),
             "no window appeared");
    QVERIFY(window_ != 0);
}

void AppSession::stopApp() {
    display_.requestClose(window_);
    QVERIFY2(app_->waitForFinished(15000), "still running after the close request");
    QCOMPARE(app_->exitCode(), 0);
}

void AppSession::killApp() {
    // app_ is null before the first startApp(), and after a normal stopApp() the process has
    // ended, so calling this in either case does nothing.
    if (app_ && app_->state() != QProcess::NotRunning) {
        app_->kill();
        app_->waitForFinished(5000);
    }
}

void AppSession::key(const QString& keys) {
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), keys});
}

// At 25 ms a character, the 30 second limit in runTool leaves room for about 1200 characters.
void AppSession::type(const QString& text) {
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("25"), text});
}

void AppSession::answerFolderDialog(const QString& title, const QString& folder) {
    // The dialog is a window of its own with the keyboard: the path typed and Enter choose.
    const auto findDialog = [&]() -> QString {
        // xdotool prints one decimal window id per line, and no match gives an empty list. The id
        // is returned as text because it goes straight back to xdotool. Hidden windows are left
        // out, so the same search also tells when the dialog has closed.
        const QStringList windows =
            runTool(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--pid"), QString::number(app_->processId())})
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
    // Keystrokes go to the focused window, so the focus must have arrived before the first key is
    // sent; --sync waits for that.
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    // Selecting everything first makes the typed path replace whatever the line edit already
    // holds.
    key(QStringLiteral("ctrl+a"));
    type(folder);
    key(QStringLiteral("Return"));
    QVERIFY2(waitUntil([&] { return findDialog().isEmpty(); }, 30000), "the dialog stayed open");
}

QString AppSession::opened() {
    QFile file(launcherLog_);
    // The log exists only once the launcher has run, so a missing file reads as nothing opened.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

void AppSession::forgetOpened() {
    QFile::remove(launcherLog_);
}
