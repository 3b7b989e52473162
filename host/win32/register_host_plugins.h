#pragma once

#include "snapvane/engine.h"

namespace snapvane::host {

// Registers the window effects, URL launcher and window size plug-ins, in that order.
void RegisterHostPlugins(SnapvaneEngineRef engine);

} // namespace snapvane::host
