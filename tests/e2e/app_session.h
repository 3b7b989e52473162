#pragma once

#include "dev_service_process.h"
#include "x_display.h"

#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Runs the event loop until `condition` holds, asking every tenth of a second; false after
// `timeoutMs`.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);
// Pixels that differ between two pictures inside one area; all of them when the sizes differ.
int differingPixels(const QImage& a, const QImage& b, const QRect& area);
// Runs a tool to its end (30 seconds at most) and gives what it printed, trimmed; `exitCode`
// gets its exit code, -1 when it crashed or hung.
QString runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr);
// The environment snapvane runs in: `locale` (LANG) in place of the machine's locale settings,
// its per-user data below `dataHome`, and Qt's own warnings (QML errors among them) on the error
// stream even when that is no terminal.
QProcessEnvironment appEnvironment(const QString& locale, const QString& dataHome);

// The real snapvane program on the test session's X server against a local photo service on the
// app's compiled-in address, with a URL launcher that only writes down the address it is given.
// The steps check as they go and fail the calling test function.
class AppSession {
  public:
    // A fault rule that holds the first photo's request for `delayMs` before the service answers.
    static QJsonObject heldUpload(int delayMs);

    // For initTestCase: starts the service and puts the launcher in place.
    void start();

    XDisplay& display() { return display_; }
    snapvane::testsupport::DevServiceProcess& service() { return *service_; }
    QProcess& app() { return *app_; }
    XDisplay::Window window() const { return window_; }

    // For a _data function: a "language" column with the rows English ("en") and Turkish ("tr").
    static void addLanguageRows();
    // For the start of a test function: a fresh per-user data folder for the program, and nothing
    // opened by the launcher yet.
    void freshData();
    QString dataHome() const { return home_->filePath(QStringLiteral("data")); }

    // Starts the program in English or Turkish ("en", "tr") with the per-user data of the last
    // freshData(), its error stream on the test's, and waits for its one window.
    void startApp(const QString& language);
    // Closes the window as a window manager does and expects the program to end with 0.
    void stopApp();
    // Ends the program where a failed step left it running.
    void killApp();

    // Presses keys ("ctrl+a", "Return") and types text, on whatever window has the focus.
    void key(const QString& keys);
    void type(const QString& text);
    // Waits for the program's folder dialog titled `title` and chooses `folder` in it: the path
    // typed into its line edit, then Enter.
    void answerFolderDialog(const QString& title, const QString& folder);

    // What the program gave the URL launcher since the last forgetOpened().
    QString opened();
    void forgetOpened();

  private:
    XDisplay display_;
    std::unique_ptr<snapvane::testsupport::DevServiceProcess> service_;
    QTemporaryDir scratch_;
    QString launcherLog_;
    std::unique_ptr<QTemporaryDir> home_ = std::make_unique<QTemporaryDir>();
    std::unique_ptr<QProcess> app_;
    XDisplay::Window window_ = 0;
};
