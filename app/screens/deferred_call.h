#pragma once

#include <QJSValue>
#include <QObject>
#include <QtQmlIntegration>

namespace snapvane::screens {

// Runs a QML function once the current event is handled: an assistive tool's press action is
// answered first (the tool stops waiting after a moment), and a dialog's own event loop never
// starts inside a key or mouse handler. QML reaches it as the singleton Deferred.
class DeferredCall : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Deferred)
    QML_SINGLETON

  public:
    using QObject::QObject;

    Q_INVOKABLE void call(const QJSValue& function);
};

} // namespace snapvane::screens
