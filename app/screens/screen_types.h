#pragma once

class QQmlEngine;

namespace snapvane::screens {

// Registers the screens' C++ types with QML under the import "Snapvane".
void registerScreenTypes();

// Adds the screens' image providers (thumbnails) to a QML engine.
void addImageProviders(QQmlEngine& engine);

} // namespace snapvane::screens
