#pragma once

class QQmlEngine;

namespace snapvane::screens {

// Registers the QML module "Snapvane": the screens' views and their C++ types.
void registerScreenTypes();

// Adds the screens' image providers (thumbnails) to a QML engine.
void addImageProviders(QQmlEngine& engine);

} // namespace snapvane::screens
