#pragma once

namespace snapvane::screens {

// Registers the screens' C++ types with QML under the import "Snapvane".
void registerScreenTypes();

} // namespace snapvane::screens
