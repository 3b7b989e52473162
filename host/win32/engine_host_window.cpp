/*
 * Ties the engine's life to the native window: it starts once the window has been created, gets
 * the first look at messages while it runs, and goes before the base class handles the window's
 * destruction. Construction only stores a copy of the project, so a failed start shows up as false
 * from OnWindowCreated. The handlers share view_controller_, which is null outside that span.
 */
#include "engine_host_window.h"

#include "register_host_plugins.h"

namespace snapvane::host {

EngineHostWindow::EngineHostWindow(const EngineProject& project) : project_(project) {}

EngineHostWindow::~EngineHostWindow() {
    // The pointer is emptied before the controller is deleted, so a message arriving during engine
    // shutdown finds none and goes to the base class.
    view_controller_.reset();
}

bool EngineHostWindow::OnWindowCreated() {
    if (!Win32Window::OnWindowCreated()) {
        return false;
    }
    const RECT area = ClientArea();
    view_controller_ = std::make_unique<EngineViewController>(area.right - area.left,
                                                              area.bottom - area.top, project_);
    if (view_controller_->engine() == nullptr || view_controller_->view() == nullptr) {
        return false;
    }
    RegisterHostPlugins(view_controller_->engine());
    EmbedChild(SnapvaneViewGetNativeWindow(view_controller_->view()));
    return true;
}

void EngineHostWindow::OnWindowDestroying() {
    view_controller_.reset();
    Win32Window::OnWindowDestroying();
}

LRESULT EngineHostWindow::HandleWindowMessage(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
    if (view_controller_) {
        if (auto result =
                view_controller_->HandleTopLevelWindowProc(window, message, wparam, lparam)) {
            return *result;
        }
    }
    if (message == WM_FONTCHANGE && view_controller_) {
        SnapvaneEngineReloadSystemFonts(view_controller_->engine());
    }
    return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}

} // namespace snapvane::host
