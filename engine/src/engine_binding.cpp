/*
 * Keeps the process-wide pointer through which the application module finds its engine, set and
 * cleared by the engine state, and adds plug-ins' event delegates to their registrar.
 */
#include "snapvane/engine_binding.h"

#include "engine_state.h"

#include <stdexcept>

namespace snapvane::engine {

namespace {
EngineBinding* current = nullptr;
}

EngineBinding& EngineBinding::ensureInitialized() {
    if (!current)
        throw std::logic_error("the application module runs without an engine");
    return *current;
}

bool EngineBinding::isAvailable() {
    return current != nullptr;
}

void EngineBinding::setCurrent(EngineBinding* binding) {
    current = binding;
}

void addTopLevelEventDelegate(SnapvanePluginRegistrarRef registrar, TopLevelEventDelegate delegate,
                              void* userData) {
    // A null registrar or delegate is ignored, so the event loop over delegates can call each
    // without a check.
    if (registrar && delegate)
        registrar->delegates.push_back({delegate, userData});
}

} // namespace snapvane::engine
