/*
 * Creates an engine from the project's paths and arguments, then a view controller on top of it,
 * and tears both down again. Creation stops at the first null, which callers notice by finding
 * engine() or view() null. Once the controller exists it owns the engine, so at most one of the
 * two destroy calls runs.
 */
#include "engine_view_controller.h"

#include <iostream>
#include <string>
#include <vector>

namespace snapvane::host {

EngineViewController::EngineViewController(int width, int height, const EngineProject& project) {
    // The engine copies what it needs during creation, so these only live for the call.
    std::vector<const char*> argv;
    // These pointers borrow the project's strings, so the project must stay unchanged until
    // SnapvaneEngineCreate returns.
    for (const std::string& argument : project.entrypoint_arguments()) {
        argv.push_back(argument.c_str());
    }
    SnapvaneEngineProperties properties{};
    properties.assets_path = project.assets_path().c_str();
    properties.icu_data_path = project.icu_data_path().c_str();
    properties.module_path = project.module_path().c_str();
    properties.entrypoint_argc = static_cast<int>(argv.size());
    properties.entrypoint_argv = argv.empty() ? nullptr : argv.data();

    engine_ = SnapvaneEngineCreate(&properties);
    if (engine_ == nullptr) {
        return;
    }
    messenger_ = SnapvaneEngineGetMessenger(engine_);

    controller_ = SnapvaneViewControllerCreate(width, height, engine_);
    if (controller_ == nullptr) {
        std::cerr << "Failed to create view controller." << std::endl;
        return;
    }
    engine_ = SnapvaneViewControllerGetEngine(controller_);
    view_ = SnapvaneViewControllerGetView(controller_);
}

EngineViewController::~EngineViewController() {
    if (controller_ != nullptr) {
        // Shuts down the engine that the controller owns.
        SnapvaneViewControllerDestroy(controller_);
    } else if (engine_ != nullptr) {
        // Reached when the engine was created but the controller was not, so nothing else would
        // free it.
        SnapvaneEngineDestroy(engine_);
    }
    controller_ = nullptr;
    view_ = nullptr;
    messenger_ = nullptr;
    engine_ = nullptr;
}

std::optional<LRESULT> EngineViewController::HandleTopLevelWindowProc(HWND window, UINT message,
                                                                      WPARAM wparam,
                                                                      LPARAM lparam) {
    if (controller_ == nullptr) {
        return std::nullopt;
    }
    LRESULT result = 0;
    if (SnapvaneViewControllerHandleTopLevelWindowProc(controller_, window, message, wparam, lparam,
                                                       &result)) {
        // Zero is a valid result for a handled message, so an empty optional, not 0, means
        // unhandled.
        return result;
    }
    return std::nullopt;
}

} // namespace snapvane::host
