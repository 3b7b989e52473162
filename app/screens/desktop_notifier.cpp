#include "app/screens/desktop_notifier.h"

#include "app/screens/screens_logging.h"

#ifdef _WIN32
#include <QGuiApplication>
#include <QWindow>

#include <windows.h>
#endif

#if SNAPVANE_HAS_DBUS
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#endif

namespace snapvane::screens {

void DesktopNotifier::notify(const QString& summary, const QString& body) const {
#if SNAPVANE_HAS_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Snapvane") << 0u << QString() << summary << body << QStringList()
         << QVariantMap() << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher* done) {
            const QDBusError error = done->error();
            // No notification service is an ordinary desktop, not a fault.
            if (error.isValid() && error.type() != QDBusError::ServiceUnknown)
                qCWarning(lcScreens, "notification not shown: %s", qUtf8Printable(error.message()));
            done->deleteLater();
        });
#elif defined(_WIN32)
    // The Windows way to ask for attention without a toast registration: the taskbar button
    // flashes until the user comes back to the window. The text stays on the screen itself.
    (void)summary;
    (void)body;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->handle())
            continue;
        const HWND root = ::GetAncestor(reinterpret_cast<HWND>(window->winId()), GA_ROOT);
        if (!root || root == ::GetForegroundWindow())
            continue;
        FLASHWINFO flash{sizeof(FLASHWINFO), root, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
        ::FlashWindowEx(&flash);
        return;
    }
#else
    (void)summary;
    (void)body;
#endif
}

} // namespace snapvane::screens
