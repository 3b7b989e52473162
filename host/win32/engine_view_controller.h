#pragma once

#include <windows.h>

#include <optional>

#include "engine_project.h"
#include "snapvane/engine.h"

namespace snapvane::host {

// The host's hold on the UI engine: creates the engine from the project and the engine's view
// controller at a given size, and owns both until destroyed.
class EngineViewController {
  public:
    // width and height: the client area in physical pixels. On failure the object keeps the
    // engine but has no view.
    EngineViewController(int width, int height, const EngineProject& project);
    ~EngineViewController();
    EngineViewController(const EngineViewController&) = delete;
    EngineViewController& operator=(const EngineViewController&) = delete;

    SnapvaneEngineRef engine() const { return engine_; }
    SnapvaneViewRef view() const { return view_; }

    // The engine's first chance at a top-level window message: its result when it handled it.
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                    LPARAM lparam);

  private:
    SnapvaneEngineRef engine_ = nullptr;
    SnapvaneMessengerRef messenger_ = nullptr;
    SnapvaneViewControllerRef controller_ = nullptr;
    SnapvaneViewRef view_ = nullptr;
};

} // namespace snapvane::host
