#pragma once

namespace snapvane::host {

// Gives the process a new console and points stdout and stderr at it.
void OpenDebugConsole();

} // namespace snapvane::host
