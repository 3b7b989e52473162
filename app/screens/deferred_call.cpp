#include "app/screens/deferred_call.h"

#include <QTimer>

#include <cstdio>

namespace snapvane::screens {

void DeferredCall::call(const QJSValue& function) {
    if (!function.isCallable())
        return;
    QTimer::singleShot(0, this, [function]() mutable {
        const QJSValue result = function.call();
        if (result.isError())
            std::fprintf(stderr, "snapvane: %s\n", result.toString().toUtf8().constData());
    });
}

} // namespace snapvane::screens
