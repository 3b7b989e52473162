/*
 * Runs a helper program in one of two modes and keeps the lines it prints. The constructor waits
 * for "ready"; after that, tests count lines or wait for them. lines() moves new output into
 * lines_, and the counting and waiting methods all build on it.
 */
#include "inhibit_stand_in.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcessEnvironment>
#include <QTimer>

namespace snapvane::testsupport {

InhibitStandIn::InhibitStandIn(Kind kind, const QString& systemBusAddress) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!systemBusAddress.isEmpty())
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBusAddress);
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(
        QStringLiteral(SNAPVANE_BIN_DIR "/inhibit-stand-in"),
        {kind == Kind::screenSaver ? QStringLiteral("--screensaver") : QStringLiteral("--login1")});
    if (!process_.waitForStarted(10000)) {
        error_ = process_.errorString();
        return;
    }
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        lines();
        if (lines_.contains(QStringLiteral("ready"))) {
            // The start signal is dropped so that lines_ holds only what is reported afterwards.
            lines_.removeAll(QStringLiteral("ready"));
            ready_ = true;
            return;
        }
        if (process_.state() == QProcess::NotRunning)
            break;
        process_.waitForReadyRead(200);
    }
    error_ = QStringLiteral("the stand-in did not get ready");
}

InhibitStandIn::~InhibitStandIn() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
}

QStringList InhibitStandIn::lines() {
    while (process_.canReadLine())
        lines_ << QString::fromUtf8(process_.readLine()).trimmed();
    return lines_;
}

int InhibitStandIn::count(const QString& prefix) {
    int n = 0;
    for (const QString& line : lines())
        n += line.startsWith(prefix);
    return n;
}

// The two kinds word a release differently, so adding both counts works for either.
int InhibitStandIn::releases() {
    return count(QStringLiteral("released ")) + count(QStringLiteral("UnInhibit "));
}

// Waits until both counts are reached, then demands exact equality: with one inhibit expected and
// two seen, the result is false at once.
bool InhibitStandIn::waitFor(int inhibits, int releases, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (this->inhibits() >= inhibits && this->releases() >= releases)
            return this->inhibits() == inhibits && this->releases() == releases;
        if (deadline.hasExpired())
            return false;
        // A local event loop instead of a sleep lets the test's own events run between checks.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Lines are only ever appended here, so an unchanged count means nothing was printed meanwhile.
bool InhibitStandIn::staysQuiet(int ms) {
    const int before = int(lines().size());
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return lines().size() == before;
}

} // namespace snapvane::testsupport
