/*
 * Runs the UI engine inside a host window. Once the native window exists, OnWindowCreated builds
 * the engine, hands it to a view controller, registers the plug-ins and embeds the view; window
 * events then go to the controller before the base class. controller_ is the shared state: it owns
 * the engine after a successful creation, and null means there is no view to ask. Teardown goes
 * through destroyViewController.
 */
#include "engine_host_window.h"

#include "snapvane/plugins.h"

#include <QEvent>

#include <vector>

EngineHostWindow::EngineHostWindow(EngineProject project) : project_(std::move(project)) {}

// The base destructor can no longer reach the OnWindowDestroying override, so the view is released
// here.
EngineHostWindow::~EngineHostWindow() {
    destroyViewController();
}

void EngineHostWindow::destroyViewController() {
    SnapvaneViewControllerRef controller = controller_;
    // Cleared before teardown, so an event arriving meanwhile skips the engine in
    // HandleWindowEvent and a repeated call returns early.
    controller_ = nullptr;
    if (!controller)
        return;
    // Nothing may reach the view through this window while it is being torn down.
    EmbedChild(nullptr);
    SnapvaneViewControllerDestroy(controller);
}

bool EngineHostWindow::OnWindowCreated() {
    if (!HostWindow::OnWindowCreated())
        return false;

    // The engine's view is made at the real client size, in physical pixels.
    const QRect client = ClientArea();
    // A client area of 1280 by 720 at ratio 1.5 gives 1920 by 1080.
    const qreal ratio = nativeWindow()->devicePixelRatio();
    const int width = qRound(client.width() * ratio);
    const int height = qRound(client.height() * ratio);

    // These pointers borrow the strings held by project_, which must stay unchanged while the
    // engine is being created.
    std::vector<const char*> argv;
    for (const std::string& argument : project_.entryArguments())
        argv.push_back(argument.c_str());
    SnapvaneEngineProperties properties{};
    properties.assets_path = project_.assetsPath().c_str();
    properties.icu_data_path = project_.icuDataPath().c_str();
    properties.module_path = project_.modulePath().c_str();
    properties.entrypoint_argc = static_cast<int>(argv.size());
    properties.entrypoint_argv = argv.empty() ? nullptr : argv.data();

    destroyViewController();
    SnapvaneEngineRef engine = SnapvaneEngineCreate(&properties);
    if (!engine)
        return false;
    controller_ = SnapvaneViewControllerCreate(width, height, engine);
    if (!controller_) {
        // Ownership passes only on success.
        SnapvaneEngineDestroy(engine);
        return false;
    }
    SnapvaneViewRef view = SnapvaneViewControllerGetView(controller_);
    // On this failure controller_ keeps ownership, and the next destroyViewController releases it.
    if (!SnapvaneViewControllerGetEngine(controller_) || !view)
        return false;
    RegisterHostPlugins(SnapvaneViewControllerGetEngine(controller_));
    EmbedChild(static_cast<QWindow*>(SnapvaneViewGetNativeWindow(view)));
    return true;
}

void EngineHostWindow::OnWindowDestroying() {
    destroyViewController();
    HostWindow::OnWindowDestroying();
}

bool EngineHostWindow::HandleWindowEvent(QEvent* event) {
    // An event the engine consumes does not reach the base class, so its resize, focus and close
    // handling is skipped.
    if (controller_ &&
        SnapvaneViewControllerHandleTopLevelEvent(controller_, nativeWindow(), event))
        return true;
    if (controller_ &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange))
        SnapvaneEngineReloadSystemFonts(SnapvaneViewControllerGetEngine(controller_));
    return HostWindow::HandleWindowEvent(event);
}

void RegisterHostPlugins(SnapvaneEngineRef engine) {
    WindowEffectsPluginRegisterWithRegistrar(
        SnapvaneEngineGetPluginRegistrar(engine, SNAPVANE_WINDOW_EFFECTS_PLUGIN_NAME));
    UrlLauncherPluginRegisterWithRegistrar(
        SnapvaneEngineGetPluginRegistrar(engine, SNAPVANE_URL_LAUNCHER_PLUGIN_NAME));
    WindowSizePluginRegisterWithRegistrar(
        SnapvaneEngineGetPluginRegistrar(engine, SNAPVANE_WINDOW_SIZE_PLUGIN_NAME));
}
