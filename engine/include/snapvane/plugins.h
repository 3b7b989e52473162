/* Registration entries of the host's three plug-ins. Each lives in a library of its own; the host
 * registers them in this order, each with the registrar looked up under the name given beside it.
 */
#ifndef SNAPVANE_PLUGINS_H
#define SNAPVANE_PLUGINS_H

#include "snapvane/engine.h"

#if defined(_WIN32)
#ifdef SNAPVANE_PLUGIN_BUILDING
#define SNAPVANE_PLUGIN_EXPORT __declspec(dllexport)
#else
#define SNAPVANE_PLUGIN_EXPORT __declspec(dllimport)
#endif
#else
#define SNAPVANE_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define SNAPVANE_WINDOW_EFFECTS_PLUGIN_NAME "WindowEffectsPlugin"
#define SNAPVANE_URL_LAUNCHER_PLUGIN_NAME "UrlLauncherPlugin"
#define SNAPVANE_WINDOW_SIZE_PLUGIN_NAME "WindowSizePlugin"

/* 1: window effects (registered, never addressed by the application module). */
SNAPVANE_PLUGIN_EXPORT void
WindowEffectsPluginRegisterWithRegistrar(SnapvanePluginRegistrarRef registrar);
/* 2: URL launcher, channel "velmora/url_launcher". */
SNAPVANE_PLUGIN_EXPORT void
UrlLauncherPluginRegisterWithRegistrar(SnapvanePluginRegistrarRef registrar);
/* 3: window size, channel "velmora/windowsize". */
SNAPVANE_PLUGIN_EXPORT void
WindowSizePluginRegisterWithRegistrar(SnapvanePluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif /* SNAPVANE_PLUGINS_H */
