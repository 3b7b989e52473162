#pragma once

#include "engine_project.h"
#include "host_window.h"

#include "snapvane/engine.h"

// The host window that starts the UI engine with the project, embeds the engine's view, registers
// the host's plug-ins and gives the engine the first chance at every window event.
class EngineHostWindow final : public HostWindow {
  public:
    explicit EngineHostWindow(EngineProject project);
    ~EngineHostWindow() override;

    bool HandleWindowEvent(QEvent* event) override;

  protected:
    bool OnWindowCreated() override;
    void OnWindowDestroying() override;

  private:
    void destroyViewController();

    EngineProject project_;
    SnapvaneViewControllerRef controller_ = nullptr;
};

// Registers window effects, URL launcher and window size, in this order.
void RegisterHostPlugins(SnapvaneEngineRef engine);
