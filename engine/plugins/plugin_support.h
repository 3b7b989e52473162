#pragma once

#include "snapvane/engine.h"

#include <QWindow>

namespace snapvane::plugins {

#ifdef _WIN32
// The host's top-level window around the engine's view.
inline HWND topLevelWindow(SnapvanePluginRegistrarRef registrar) {
    SnapvaneViewRef view = SnapvanePluginRegistrarGetView(registrar);
    HWND child = view ? SnapvaneViewGetNativeWindow(view) : nullptr;
    return child ? ::GetAncestor(child, GA_ROOT) : nullptr;
}
#else
// The top-level window that holds the engine's view, or the view itself when it stands alone.
inline QWindow* topLevelWindow(SnapvanePluginRegistrarRef registrar) {
    SnapvaneViewRef view = SnapvanePluginRegistrarGetView(registrar);
    auto* window = view ? static_cast<QWindow*>(SnapvaneViewGetNativeWindow(view)) : nullptr;
    while (window && window->parent())
        window = window->parent();
    return window;
}
#endif

} // namespace snapvane::plugins
