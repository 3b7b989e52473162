#include "app/screens/desktop_notifier.h"

#include "app/screens/screens_logging.h"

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
#else
    (void)summary;
    (void)body;
#endif
}

} // namespace snapvane::screens
