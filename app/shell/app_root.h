#pragma once

#include "app/i18n/localization.h"

#include <memory>

class QQmlEngine;

namespace snapvane::engine {
class EngineBinding;
}

namespace snapvane::shell {

// The root of the user interface for the whole run: the localization layer and the page stack,
// whose home page is always the login screen.
class AppRoot {
  public:
    static constexpr const char* title = "Snapvane";

    static void show(engine::EngineBinding& binding,
                     std::unique_ptr<i18n::Localization> localization);

    // Prepares a QML engine the way the app needs it (style, toolkit texts, types, i18n).
    // Used by show() and by the screen tests, which load pages into their own windows.
    static void prepareQmlEngine(QQmlEngine& engine, i18n::Localization& localization);
};

} // namespace snapvane::shell
