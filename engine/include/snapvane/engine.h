/* The UI engine's plain C interface: what a host program calls to start the engine with the
 * application module, embed its view and register plug-ins. The same header serves the
 * Qt-based engine (Linux, Windows) and the Win32 test engine used to prove the Windows host.
 */
#ifndef SNAPVANE_ENGINE_H
#define SNAPVANE_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#include <windows.h>
#endif

#if defined(_WIN32)
#ifdef SNAPVANE_ENGINE_BUILDING
#define SNAPVANE_ENGINE_EXPORT __declspec(dllexport)
#else
#define SNAPVANE_ENGINE_EXPORT __declspec(dllimport)
#endif
#else
#define SNAPVANE_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Paths are wide strings on Windows and UTF-8 elsewhere: the platform's native path text. */
#ifdef _WIN32
typedef wchar_t SnapvanePathChar;
typedef HWND SnapvaneNativeWindow;
typedef HMONITOR SnapvaneMonitor;
#else
typedef char SnapvanePathChar;
typedef void* SnapvaneNativeWindow; /* a QWindow* */
typedef void* SnapvaneMonitor;      /* a QScreen* */
#endif

typedef struct SnapvaneEngineState* SnapvaneEngineRef;
typedef struct SnapvaneViewControllerState* SnapvaneViewControllerRef;
typedef struct SnapvaneViewState* SnapvaneViewRef;
typedef struct SnapvaneMessengerState* SnapvaneMessengerRef;
typedef struct SnapvanePluginRegistrarState* SnapvanePluginRegistrarRef;

/* What the host tells the engine: the five fields of the project, in this order. */
typedef struct {
    const SnapvanePathChar* assets_path;   /* folder of the module's assets */
    const SnapvanePathChar* icu_data_path; /* carried for compatibility; the Qt engine needs none */
    const SnapvanePathChar* module_path;   /* the application module, data/app.so */
    int entrypoint_argc;                   /* number of entry arguments */
    const char** entrypoint_argv;          /* UTF-8, NULL when entrypoint_argc is 0 */
} SnapvaneEngineProperties;

/* ---- engine ---- */
SNAPVANE_ENGINE_EXPORT SnapvaneEngineRef
SnapvaneEngineCreate(const SnapvaneEngineProperties* properties);
SNAPVANE_ENGINE_EXPORT bool SnapvaneEngineDestroy(SnapvaneEngineRef engine);
SNAPVANE_ENGINE_EXPORT SnapvaneMessengerRef SnapvaneEngineGetMessenger(SnapvaneEngineRef engine);
SNAPVANE_ENGINE_EXPORT void SnapvaneEngineReloadSystemFonts(SnapvaneEngineRef engine);
SNAPVANE_ENGINE_EXPORT SnapvanePluginRegistrarRef
SnapvaneEngineGetPluginRegistrar(SnapvaneEngineRef engine, const char* plugin_name);

/* ---- view controller: owns the engine passed to it and the view ---- */
/* width and height are the client area in physical pixels. Returns NULL on failure. */
SNAPVANE_ENGINE_EXPORT SnapvaneViewControllerRef
SnapvaneViewControllerCreate(int width, int height, SnapvaneEngineRef engine);
SNAPVANE_ENGINE_EXPORT void SnapvaneViewControllerDestroy(SnapvaneViewControllerRef controller);
SNAPVANE_ENGINE_EXPORT SnapvaneEngineRef
SnapvaneViewControllerGetEngine(SnapvaneViewControllerRef controller);
SNAPVANE_ENGINE_EXPORT SnapvaneViewRef
SnapvaneViewControllerGetView(SnapvaneViewControllerRef controller);

#ifdef _WIN32
/* First chance at a message of the top-level window. True when handled; *result is then set. */
SNAPVANE_ENGINE_EXPORT bool
SnapvaneViewControllerHandleTopLevelWindowProc(SnapvaneViewControllerRef controller, HWND hwnd,
                                               UINT message, WPARAM wparam, LPARAM lparam,
                                               LRESULT* result);
#else
/* First chance at an event of the top-level window (a QWindow* and a QEvent*). True when handled.
 */
SNAPVANE_ENGINE_EXPORT bool
SnapvaneViewControllerHandleTopLevelEvent(SnapvaneViewControllerRef controller, void* window,
                                          void* event);
#endif

/* ---- view ---- */
SNAPVANE_ENGINE_EXPORT SnapvaneNativeWindow SnapvaneViewGetNativeWindow(SnapvaneViewRef view);

/* ---- desktop helpers ---- */
SNAPVANE_ENGINE_EXPORT unsigned int SnapvaneDesktopGetDpiForMonitor(SnapvaneMonitor monitor);
/* Re-points the engine's own output streams at the current stdout/stderr (after a console appears).
 */
SNAPVANE_ENGINE_EXPORT void SnapvaneDesktopResyncOutputStreams(void);

/* ---- plug-in registrar and messenger ---- */
SNAPVANE_ENGINE_EXPORT SnapvaneMessengerRef
SnapvanePluginRegistrarGetMessenger(SnapvanePluginRegistrarRef registrar);
SNAPVANE_ENGINE_EXPORT SnapvaneViewRef
SnapvanePluginRegistrarGetView(SnapvanePluginRegistrarRef registrar);

typedef struct SnapvaneMessageResponseState* SnapvaneMessageResponseHandle;

/* An incoming message on a named channel; respond exactly once with SnapvaneMessengerSendResponse.
 */
typedef void (*SnapvaneMessageCallback)(SnapvaneMessengerRef messenger, const char* channel,
                                        const uint8_t* message, size_t message_size,
                                        SnapvaneMessageResponseHandle response_handle,
                                        void* user_data);
/* The answer to a message sent with SnapvaneMessengerSend; data is NULL when nobody listens. */
typedef void (*SnapvaneReplyCallback)(const uint8_t* data, size_t data_size, void* user_data);

SNAPVANE_ENGINE_EXPORT void SnapvaneMessengerSetCallback(SnapvaneMessengerRef messenger,
                                                         const char* channel,
                                                         SnapvaneMessageCallback callback,
                                                         void* user_data);
SNAPVANE_ENGINE_EXPORT bool SnapvaneMessengerSend(SnapvaneMessengerRef messenger,
                                                  const char* channel, const uint8_t* message,
                                                  size_t message_size, SnapvaneReplyCallback reply,
                                                  void* user_data);
SNAPVANE_ENGINE_EXPORT void
SnapvaneMessengerSendResponse(SnapvaneMessengerRef messenger,
                              SnapvaneMessageResponseHandle response_handle, const uint8_t* data,
                              size_t data_size);

#ifdef __cplusplus
}
#endif

#endif /* SNAPVANE_ENGINE_H */
