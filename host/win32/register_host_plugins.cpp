/*
 * Fetches a registrar from the engine under each plug-in's name and hands it to that plug-in, so
 * the engine must already exist; OnWindowCreated checks this first.
 */
#include "register_host_plugins.h"

#include "snapvane/plugins.h"

namespace snapvane::host {

void RegisterHostPlugins(SnapvaneEngineRef engine) {
    WindowEffectsPluginRegisterWithRegistrar(
        SnapvaneEngineGetPluginRegistrar(engine, SNAPVANE_WINDOW_EFFECTS_PLUGIN_NAME));
    UrlLauncherPluginRegisterWithRegistrar(
        SnapvaneEngineGetPluginRegistrar(engine, SNAPVANE_URL_LAUNCHER_PLUGIN_NAME));
    WindowSizePluginRegisterWithRegistrar(
        SnapvaneEngineGetPluginRegistrar(engine, SNAPVANE_WINDOW_SIZE_PLUGIN_NAME));
}

} // namespace snapvane::host
