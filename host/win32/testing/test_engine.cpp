// A stand-in for the UI engine on Windows: implements the engine's C interface with a plain Win32
// child window and logs every call it receives. Files beside the executable steer it:
//   engine-fail-engine           engine creation returns none
//   engine-fail-view-controller  view-controller creation returns none
//   engine-dpi                   the DPI reported for every monitor (default 96)
//   engine-handle-message        lines "MESSAGE RESULT" (hex or decimal): claimed as handled
//   engine-dpichanged-rect       "LEFT TOP RIGHT BOTTOM": on the message kTestDpiChangeTrigger the
//                                engine sends WM_DPICHANGED with this suggested rectangle
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "call_log.h"
#include "import_hooks.h"
#include "snapvane/engine.h"

using namespace snapvane::testing;

namespace {

// Posted by tests to the top-level window; wparam carries the new DPI.
constexpr UINT kTestDpiChangeTrigger = WM_APP + 0x50;

// Class names for the view and its temporary hidden parent; registration and window creation must
// use the same text.
constexpr const wchar_t* kViewClass = L"SnapvaneTestEngineView";
constexpr const wchar_t* kParkingClass = L"SnapvaneTestEngineParking";

// This DLL's own handle, set in DllMain, so the window classes belong to the DLL and not to the
// executable.
HINSTANCE engine_module = nullptr;

std::string Int(long long value) {
    return std::to_string(value);
}

// Reads a control file anew on each call, so a test can change it while the host runs. A missing
// file and an empty one look alike here; where mere presence matters SwitchSet is used, and an
// empty file is enough.
std::string Switch(const wchar_t* name) {
    return ReadWholeFile(FileBesideExecutable(name));
}
bool SwitchSet(const wchar_t* name) {
    return FileExists(FileBesideExecutable(name));
}

std::map<UINT, LRESULT> HandledMessages() {
    std::map<UINT, LRESULT> handled;
    std::istringstream lines(Switch(L"engine-handle-message"));
    std::string message, result;
    while (lines >> message >> result) {
        handled[static_cast<UINT>(std::strtoul(message.c_str(), nullptr, 0))] =
            static_cast<LRESULT>(std::strtoll(result.c_str(), nullptr, 0));
    }
    return handled;
}

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_SETFOCUS:
        AppendLogLine("view_focus", "hwnd=" + Handle(window));
        return 0;
    case WM_ERASEBKGND:
        // Claims the background is erased, since WM_PAINT fills the whole dirty area itself.
        return 1;
    case WM_PAINT: {
        // BeginPaint and EndPaint mark the area as drawn; without them Windows would keep sending
        // WM_PAINT.
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window, &paint);
        HBRUSH brush = ::CreateSolidBrush(RGB(28, 110, 164));
        ::FillRect(dc, &paint.rcPaint, brush);
        ::DeleteObject(brush);
        ::EndPaint(window, &paint);
        return 0;
    }
    default:
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

void RegisterViewClasses() {
    // The classes stay registered, so a second view controller reuses them.
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    WNDCLASSEXW view{};
    view.cbSize = sizeof(view);
    view.lpfnWndProc = ViewProcedure;
    view.hInstance = engine_module;
    view.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    view.lpszClassName = kViewClass;
    ::RegisterClassExW(&view);
    WNDCLASSEXW parking{};
    parking.cbSize = sizeof(parking);
    parking.lpfnWndProc = ::DefWindowProcW;
    parking.hInstance = engine_module;
    parking.lpszClassName = kParkingClass;
    ::RegisterClassExW(&parking);
}

} // namespace

struct SnapvaneMessengerState {
    SnapvaneEngineState* engine;
};

// Made for one plug-in request. It belongs to the engine it points back to, and reaches the
// messenger and the view through it.
struct SnapvanePluginRegistrarState {
    std::string name;
    SnapvaneEngineState* engine;
};

// Owns the messenger and the registrars, so pointers handed out for them die with it. The
// messenger is a member that points back at this object, so the engine must not be copied or
// moved. Registrars sit behind unique_ptr so that their addresses hold when the vector grows. The
// controller field is a plain back pointer, null until a view controller is created.
struct SnapvaneEngineState {
    SnapvaneMessengerState messenger{this};
    std::vector<std::unique_ptr<SnapvanePluginRegistrarState>> registrars;
    SnapvaneViewControllerState* controller = nullptr;
};

struct SnapvaneViewState {
    HWND window = nullptr;
};

// Owns the engine and both windows once created. The view is a member, so a reference to it is
// valid just as long as the controller.
struct SnapvaneViewControllerState {
    SnapvaneEngineState* engine = nullptr;
    HWND parking = nullptr;
    SnapvaneViewState view;
};

extern "C" {

// Logs what the host passed in before deciding the outcome, so even a forced failure leaves a full
// record. The properties are read only during the call, and the engine keeps none of their
// pointers.
SnapvaneEngineRef SnapvaneEngineCreate(const SnapvaneEngineProperties* p) {
    wchar_t cwd[MAX_PATH * 4] = {};
    ::GetCurrentDirectoryW(static_cast<DWORD>(std::size(cwd)), cwd);
    std::string fields = "assets=" + Utf8(p->assets_path) + "\ticu=" + Utf8(p->icu_data_path) +
                         "\tmodule=" + Utf8(p->module_path) + "\targc=" + Int(p->entrypoint_argc) +
                         "\targv=" + (p->entrypoint_argv == nullptr ? "null" : "set");
    // Arguments are written as hex, so a tab, line break or non-ASCII byte inside one cannot
    // disturb the log's fields: "a b" becomes 612062.
    for (int i = 0; i < p->entrypoint_argc && p->entrypoint_argv != nullptr; ++i) {
        fields += "\targ" + Int(i) + "=" + HexBytes(p->entrypoint_argv[i]);
    }
    const std::wstring exe_dir = FileBesideExecutable(L"");
    fields += "\texe_dir=" + Utf8(exe_dir.substr(0, exe_dir.size() - 1)) + "\tcwd=" + Utf8(cwd) +
              "\tthread=" + Int(::GetCurrentThreadId());
    AppendLogLine("engine_create", fields);
    if (SwitchSet(L"engine-fail-engine")) {
        AppendLogLine("engine_create.result", "engine=null");
        return nullptr;
    }
    auto* engine = new SnapvaneEngineState();
    AppendLogLine("engine_create.result", "engine=" + Handle(engine));
    return engine;
}

// For an engine without a view controller. Once there is one, SnapvaneViewControllerDestroy
// deletes the engine, and calling this as well would delete it twice.
bool SnapvaneEngineDestroy(SnapvaneEngineRef engine) {
    AppendLogLine("engine_destroy", "engine=" + Handle(engine));
    delete engine;
    return true;
}

SnapvaneMessengerRef SnapvaneEngineGetMessenger(SnapvaneEngineRef engine) {
    AppendLogLine("engine_get_messenger", "engine=" + Handle(engine));
    return &engine->messenger;
}

void SnapvaneEngineReloadSystemFonts(SnapvaneEngineRef engine) {
    AppendLogLine("reload_system_fonts", "engine=" + Handle(engine));
}

// Makes a new registrar on each call, even for a repeated name, and copies the name. The result
// belongs to the engine and is freed with it.
SnapvanePluginRegistrarRef SnapvaneEngineGetPluginRegistrar(SnapvaneEngineRef engine,
                                                            const char* plugin_name) {
    engine->registrars.push_back(std::make_unique<SnapvanePluginRegistrarState>(
        SnapvanePluginRegistrarState{plugin_name, engine}));
    SnapvanePluginRegistrarRef registrar = engine->registrars.back().get();
    AppendLogLine("get_plugin_registrar", "engine=" + Handle(engine) + "\tname=" + plugin_name +
                                              "\tregistrar=" + Handle(registrar));
    return registrar;
}

SnapvaneViewControllerRef SnapvaneViewControllerCreate(int width, int height,
                                                       SnapvaneEngineRef engine) {
    AppendLogLine("view_controller_create",
                  "width=" + Int(width) + "\theight=" + Int(height) + "\tengine=" + Handle(engine));
    // Failing here leaves the engine untouched and still the caller's to destroy.
    if (SwitchSet(L"engine-fail-view-controller")) {
        AppendLogLine("view_controller_create.result", "controller=null");
        return nullptr;
    }
    RegisterViewClasses();
    auto* controller = new SnapvaneViewControllerState();
    controller->engine = engine;
    // From now on a registrar can find the view, so a plug-in that needs it has to be registered
    // after this call.
    engine->controller = controller;
    // The view is born as a child of a hidden window of the engine's own until the host adopts it.
    controller->parking = ::CreateWindowExW(0, kParkingClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                            nullptr, engine_module, nullptr);
    // The view carries WS_VISIBLE but stays unseen while its parent is hidden, so it appears once
    // it is moved under a visible window.
    controller->view.window = ::CreateWindowExW(
        0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, width,
        height, controller->parking, nullptr, engine_module, nullptr);
    AppendLogLine("view_controller_create.result",
                  "controller=" + Handle(controller) +
                      "\tview_hwnd=" + Handle(controller->view.window));
    return controller;
}

// The host may have moved the view under its own window, and then destroying the parking window
// would not take the view with it, so each is destroyed by itself. The engine goes too, logged
// with owner=controller to tell this path from SnapvaneEngineDestroy.
void SnapvaneViewControllerDestroy(SnapvaneViewControllerRef controller) {
    AppendLogLine("view_controller_destroy", "controller=" + Handle(controller));
    ::DestroyWindow(controller->view.window);
    ::DestroyWindow(controller->parking);
    AppendLogLine("engine_destroy", "engine=" + Handle(controller->engine) + "\towner=controller");
    delete controller->engine;
    delete controller;
}

SnapvaneEngineRef SnapvaneViewControllerGetEngine(SnapvaneViewControllerRef controller) {
    AppendLogLine("view_controller_get_engine", "controller=" + Handle(controller));
    return controller->engine;
}

SnapvaneViewRef SnapvaneViewControllerGetView(SnapvaneViewControllerRef controller) {
    AppendLogLine("view_controller_get_view", "controller=" + Handle(controller));
    return &controller->view;
}

// Logs the message, then decides whether the engine claims it. The test trigger is claimed
// whatever engine-handle-message says; another message is claimed only if listed there, with its
// listed result. When this returns false, *result has not been written.
bool SnapvaneViewControllerHandleTopLevelWindowProc(SnapvaneViewControllerRef controller, HWND hwnd,
                                                    UINT message, WPARAM wparam, LPARAM,
                                                    LRESULT* result) {
    const auto handled = HandledMessages();
    const auto claim = handled.find(message);
    const bool claimed = claim != handled.end();
    AppendLogLine("top_level_message", "msg=" + HexValue(message) + "\thwnd=" + Handle(hwnd) +
                                           "\thandled=" + (claimed ? "1" : "0") +
                                           "\tthread=" + Int(::GetCurrentThreadId()));
    if (message == kTestDpiChangeTrigger) {
        std::istringstream numbers(Switch(L"engine-dpichanged-rect"));
        // SendMessageW returns only after the window has dealt with the message, so a pointer to
        // this local rectangle is valid throughout. The DPI goes into both halves of wparam, for X
        // and Y: 144 gives 0x00900090. Without the control file the rectangle stays all zero.
        RECT suggested{};
        numbers >> suggested.left >> suggested.top >> suggested.right >> suggested.bottom;
        ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(wparam, wparam),
                       reinterpret_cast<LPARAM>(&suggested));
        *result = 0;
        return true;
    }
    (void)controller;
    if (claimed) {
        *result = claim->second;
        return true;
    }
    return false;
}

SnapvaneNativeWindow SnapvaneViewGetNativeWindow(SnapvaneViewRef view) {
    AppendLogLine("view_get_native_window", "hwnd=" + Handle(view->window));
    return view->window;
}

// Gives the same DPI for any monitor, read at each call so that a test can change it midway: a
// file holding 144 gives 144, a missing or empty one 96.
unsigned int SnapvaneDesktopGetDpiForMonitor(SnapvaneMonitor monitor) {
    const std::string configured = Switch(L"engine-dpi");
    const unsigned int dpi =
        configured.empty() ? 96u : static_cast<unsigned>(std::atoi(configured.c_str()));
    AppendLogLine("get_dpi_for_monitor", "monitor=" + Handle(monitor) + "\tdpi=" + Int(dpi));
    return dpi;
}

void SnapvaneDesktopResyncOutputStreams(void) {
    AppendLogLine("resync_output_streams");
    // Shows where the process's standard streams now lead (the C runtime is shared with the host).
    std::fputs("test engine: standard output reaches the console\n", stdout);
    // Flushed at once, so the text shows even if the stream is buffered.
    std::fflush(stdout);
    std::fputs("test engine: standard error reaches the console\n", stderr);
    std::fflush(stderr);
}

// Registrars of one engine share its messenger, the same one SnapvaneEngineGetMessenger returns.
SnapvaneMessengerRef SnapvanePluginRegistrarGetMessenger(SnapvanePluginRegistrarRef registrar) {
    AppendLogLine("registrar_get_messenger",
                  "registrar=" + Handle(registrar) + "\tname=" + registrar->name);
    return &registrar->engine->messenger;
}

SnapvaneViewRef SnapvanePluginRegistrarGetView(SnapvanePluginRegistrarRef registrar) {
    AppendLogLine("registrar_get_view",
                  "registrar=" + Handle(registrar) + "\tname=" + registrar->name);
    // Null when the plug-in asks before a view controller exists.
    SnapvaneViewControllerState* controller = registrar->engine->controller;
    return controller != nullptr ? &controller->view : nullptr;
}

// Only records the registration; the callback is not kept, so this engine never calls it.
void SnapvaneMessengerSetCallback(SnapvaneMessengerRef messenger, const char* channel,
                                  SnapvaneMessageCallback callback, void*) {
    AppendLogLine("messenger_set_callback",
                  "messenger=" + Handle(messenger) + "\tchannel=" + channel +
                      "\tcallback=" + (callback != nullptr ? "set" : "null"));
}

bool SnapvaneMessengerSend(SnapvaneMessengerRef messenger, const char* channel, const uint8_t*,
                           size_t size, SnapvaneReplyCallback reply, void* user_data) {
    AppendLogLine("messenger_send", "messenger=" + Handle(messenger) + "\tchannel=" + channel +
                                        "\tsize=" + Int(size));
    // The empty answer comes before this function returns, so whatever user_data points to must be
    // ready when the caller sends.
    if (reply != nullptr) {
        reply(nullptr, 0, user_data);
    }
    return true;
}

void SnapvaneMessengerSendResponse(SnapvaneMessengerRef messenger, SnapvaneMessageResponseHandle,
                                   const uint8_t*, size_t size) {
    AppendLogLine("messenger_send_response",
                  "messenger=" + Handle(messenger) + "\tsize=" + Int(size));
}

// The module handle has to be stored here, before the host can create a view. Other reasons, such
// as thread start or unload, need no work.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        engine_module = module;
        // The executable's imports are bound before its load-time DLLs start, so they can be
        // redirected here, before its entry point runs.
        InstallHostImportHooks();
        AppendLogLine("engine_loaded");
    }
    return TRUE;
}

} // extern "C"
