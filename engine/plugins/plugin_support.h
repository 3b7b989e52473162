#pragma once

#include "snapvane/engine.h"

#include <QWindow>

namespace snapvane::plugins {

// The top-level window that holds the engine's view, or the view itself when it stands alone.
inline QWindow* topLevelWindow(SnapvanePluginRegistrarRef registrar) {
    SnapvaneViewRef view = SnapvanePluginRegistrarGetView(registrar);
    auto* window = view ? static_cast<QWindow*>(SnapvaneViewGetNativeWindow(view)) : nullptr;
    while (window && window->parent())
        window = window->parent();
    return window;
}

} // namespace snapvane::plugins
