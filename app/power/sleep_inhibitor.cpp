/*
 * Asks the platform to keep the machine awake and wraps what it grants in an InhibitLock. hold()
 * notes the wish and starts request(). On Windows the outcome is known within that call; over
 * D-Bus a worker connects, the login manager is asked, and the screen saver is the fallback. An
 * attempt ends in settle() or giveUp(), both of which clear asking_. Since the wish can change
 * while an answer is awaited, settle() looks at wanted_ again.
 */
#include "app/power/sleep_inhibitor.h"

#include "app/power/power_logging.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent>

#ifdef _WIN32
#include <windows.h>
#endif

#if SNAPVANE_HAS_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace snapvane::power {

namespace {

void diagnosticOnce(const QString& line) {
    // The flag is shared by the whole process: after the first failure later ones stay silent,
    // even with another reason or from another SleepInhibitor.
    static bool told = false;
    if (std::exchange(told, true))
        return;
    qCWarning(lcPower, "%s", qUtf8Printable(line));
}

#if SNAPVANE_HAS_DBUS
// Connecting says hello to the bus and waits for its answer; done on a worker.
QDBusConnection connectSystemBus() {
    return QDBusConnection::systemBus();
}

QDBusConnection connectSessionBus() {
    return QDBusConnection::sessionBus();
}

// Calls `then` on the owner's thread with the bus, once connecting is done.
template <typename Then> void withBus(QObject* owner, QDBusConnection (*connect)(), Then then) {
    // As a child of the owner, the watcher is destroyed with it, and `then` does not run on an
    // object that is gone.
    auto* watcher = new QFutureWatcher<QDBusConnection>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, then] {
        // Deletion waits for the event loop, so result() can still be read on the next line.
        watcher->deleteLater();
        then(watcher->result());
    });
    // Set after connecting, so that a future that finishes at once does not signal before anyone
    // listens.
    watcher->setFuture(QtConcurrent::run(connect));
}
#endif

} // namespace

SleepInhibitor::SleepInhibitor(QString who, QObject* parent)
    : QObject(parent), who_(std::move(who)) {
    // Closing the window ends the process through the event loop's end; the lock goes first.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SleepInhibitor::release);
}

// lock_ lets go as it is destroyed; heldChanged is not emitted on this path.
SleepInhibitor::~SleepInhibitor() = default;

void SleepInhibitor::hold(const QString& why) {
    wanted_ = true;
    // Kept even when no new request follows: a login manager call still waiting for its bus picks
    // up the newer text, while a lock already held keeps the old one.
    why_ = why;
    // One try per stretch of sending: a desktop without either service is not asked again
    // until the next one.
    if (lock_.held() || asking_ || tried_)
        return;
    tried_ = true;
    request();
}

void SleepInhibitor::release() {
    // Cleared even when nothing is held, so that settle() drops a lock that arrives late. asking_
    // stays as it is: after hold(), release(), hold() during one request, the third call starts no
    // second request and the pending answer serves it.
    wanted_ = false;
    tried_ = false;
    // heldChanged(false) is emitted only for a lock that was held, so releasing again at quit
    // stays silent.
    if (!lock_.held())
        return;
    lock_.release();
    emit heldChanged(false);
}

void SleepInhibitor::settle(InhibitLock lock) {
    // The state is complete before the signal goes out, so a slot may call hold() or release()
    // directly.
    asking_ = false;
    if (!wanted_)
        return; // `lock` goes now
    lock_ = std::move(lock);
    emit heldChanged(true);
}

// tried_ stays set, so further hold() calls do nothing until release() clears it.
void SleepInhibitor::giveUp(const QString& why) {
    asking_ = false;
    diagnosticOnce(QStringLiteral("the machine may go to sleep during uploads: %1").arg(why));
}

void SleepInhibitor::request() {
#ifdef _WIN32
    // The request belongs to the calling thread, the UI thread that also lets it go; the
    // display may still turn off.
    if (::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
        giveUp(QStringLiteral("SetThreadExecutionState refused"));
        return;
    }
    // ES_CONTINUOUS without ES_SYSTEM_REQUIRED ends the standing request, and the normal idle
    // timers apply again.
    settle(InhibitLock([] { ::SetThreadExecutionState(ES_CONTINUOUS); }));
#elif SNAPVANE_HAS_DBUS
    // Stays true across the connect, the call and a fallback to the screen saver, so hold() cannot
    // start a second chain.
    asking_ = true;
    withBus(this, &connectSystemBus, [this](QDBusConnection bus) {
        if (!bus.isConnected()) {
            askScreenSaver();
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        // The order is fixed by the login manager: what, who, why, mode.
        call << QStringLiteral("sleep:idle") << who_ << why_ << QStringLiteral("block");
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* done) {
                    done->deleteLater();
                    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
                    // A refusal and an answer without a usable descriptor both lead to the screen
                    // saver.
                    if (reply.isError() || !reply.value().isValid()) {
                        askScreenSaver();
                        return;
                    }
                    // Our own descriptor: the reply's copy closes with the reply.
                    const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
                    // Ends the attempt without asking the screen saver; the granted lock lapses
                    // when the reply closes its descriptor.
                    if (fd < 0) {
                        giveUp(QStringLiteral("the login manager's lock could not be kept"));
                        return;
                    }
                    settle(InhibitLock::fromDescriptor(fd));
                });
    });
#else
    giveUp(QStringLiteral("no D-Bus on this platform"));
#endif
}

// Runs only as the fallback within a request, with asking_ still true; the final answer clears it.
void SleepInhibitor::askScreenSaver() {
#if SNAPVANE_HAS_DBUS
    withBus(this, &connectSessionBus, [this](QDBusConnection bus) {
        if (!bus.isConnected()) {
            giveUp(QStringLiteral("neither the login manager nor a screen saver can be reached"));
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
        call << who_ << why_;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, bus](QDBusPendingCallWatcher* done) {
                    done->deleteLater();
                    const QDBusPendingReply<uint> reply = *done;
                    if (reply.isError()) {
                        giveUp(QStringLiteral("neither the login manager nor a screen saver "
                                              "answers (%1)")
                                   .arg(reply.error().message()));
                        return;
                    }
                    const uint cookie = reply.value();
                    // Captures the bus and the cookie by value but not `this`, because the action
                    // may run while the SleepInhibitor is being destroyed. The cookie tells the
                    // screen saver which inhibit to end.
                    settle(InhibitLock([bus, cookie] {
                        QDBusMessage call = QDBusMessage::createMethodCall(
                            QStringLiteral("org.freedesktop.ScreenSaver"),
                            QStringLiteral("/org/freedesktop/ScreenSaver"),
                            QStringLiteral("org.freedesktop.ScreenSaver"),
                            QStringLiteral("UnInhibit"));
                        call << cookie;
                        // Not awaited: the screen saver also drops it when we leave the bus.
                        QDBusConnection(bus).asyncCall(call);
                    }));
                });
    });
#endif
}

} // namespace snapvane::power
