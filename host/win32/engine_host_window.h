#pragma once

#include <memory>

#include "engine_project.h"
#include "engine_view_controller.h"
#include "win32_window.h"

namespace snapvane::host {

// The main window: runs the UI engine with the project, embeds its view and registers the
// host's plug-ins once the native window exists.
class EngineHostWindow : public Win32Window {
  public:
    explicit EngineHostWindow(const EngineProject& project);
    ~EngineHostWindow() override;

  protected:
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnWindowCreated() override;
    void OnWindowDestroying() override;

  private:
    EngineProject project_;
    std::unique_ptr<EngineViewController> view_controller_;
};

} // namespace snapvane::host
