/*
 * Allocates a console, points stdout and stderr at it, and only then calls the engine's resync,
 * which must see the new streams; if no console can be allocated, everything stays as it was.
 */
#include "console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

#include "snapvane/engine.h"

namespace snapvane::host {

void OpenDebugConsole() {
    if (!::AllocConsole()) {
        return;
    }
    if (std::freopen("CONOUT$", "w", stdout) == nullptr) {
        _dup2(_fileno(stdout), 1);
    }
    if (std::freopen("CONOUT$", "w", stderr) == nullptr) {
        _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio(true);
    SnapvaneDesktopResyncOutputStreams();
}

} // namespace snapvane::host
