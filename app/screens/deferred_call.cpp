/*
 * Postpones a QML function to the event loop and logs the error if it throws.
 */
#include "app/screens/deferred_call.h"

#include "app/screens/screens_logging.h"

#include <QTimer>

namespace snapvane::screens {

void DeferredCall::call(const QJSValue& function) {
    if (!function.isCallable())
        return;
    // The lambda keeps its own copy of the function, and with this as context the call is dropped
    // if the object is destroyed first.
    QTimer::singleShot(0, this, [function]() mutable {
        const QJSValue result = function.call();
        if (result.isError())
            qCWarning(lcScreens, "%s", qUtf8Printable(result.toString()));
    });
}

} // namespace snapvane::screens
