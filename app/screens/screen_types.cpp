#include "screen_types.h"

#include "login_view_model.h"

#include <QQmlEngine>

namespace snapvane::screens {

void registerScreenTypes() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<LoginViewModel>("Snapvane", 1, 0, "LoginViewModel");
}

} // namespace snapvane::screens
