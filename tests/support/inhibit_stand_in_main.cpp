// A stand-in for the two services that keep a desktop awake, for tests on a private bus: the
// login manager (--login1, on the system bus: org.freedesktop.login1.Manager.Inhibit handing out a
// pipe's write end as the lock) or the session's screen saver (--screensaver, on the session bus:
// org.freedesktop.ScreenSaver.Inhibit/UnInhibit with cookies). Each call and each release goes to
// stdout as one line; a lock counts as released when its pipe reports end of file, that is when
// every copy of the descriptor the client got is closed.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#include <QSocketNotifier>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class LoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
  public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        const int lock = ++locks_;
        say(QStringLiteral("Inhibit what=%1 who=%2 why=\"%3\" mode=%4 -> lock %5")
                .arg(what, who, why, mode)
                .arg(lock));
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            qFatal("pipe2 failed");
        auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [notifier, lock] {
            char byte;
            if (::read(int(notifier->socket()), &byte, 1) > 0)
                return;
            say(QStringLiteral("released lock %1").arg(lock));
            ::close(int(notifier->socket()));
            notifier->deleteLater();
        });
        // The reply carries a copy; ours goes at once, so the client's is the last one.
        QDBusUnixFileDescriptor handed(fds[1]);
        ::close(fds[1]);
        return handed;
    }

  private:
    int locks_ = 0;
};

class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
  public slots:
    uint Inhibit(const QString& application, const QString& reason) {
        const uint cookie = ++cookies_;
        say(QStringLiteral("Inhibit application=%1 reason=\"%2\" -> cookie %3")
                .arg(application, reason)
                .arg(cookie));
        return cookie;
    }
    void UnInhibit(uint cookie) { say(QStringLiteral("UnInhibit cookie %1").arg(cookie)); }

  private:
    uint cookies_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool screenSaver = app.arguments().contains(QStringLiteral("--screensaver"));
    QDBusConnection bus =
        screenSaver ? QDBusConnection::sessionBus() : QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "stand-in: no bus: %s\n",
                     bus.lastError().message().toUtf8().constData());
        return 1;
    }
    LoginManager manager;
    ScreenSaver saver;
    const bool registered =
        screenSaver ? bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                         QDBusConnection::ExportAllSlots) &&
                          bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))
                    : bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                         QDBusConnection::ExportAllSlots) &&
                          bus.registerService(QStringLiteral("org.freedesktop.login1"));
    if (!registered) {
        std::fprintf(stderr, "stand-in: cannot register: %s\n",
                     bus.lastError().message().toUtf8().constData());
        return 1;
    }
    say(QStringLiteral("ready"));
    return app.exec();
}

#include "inhibit_stand_in_main.moc"
