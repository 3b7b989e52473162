/*
 * Records Windows calls made by the executable by patching its import table. For each function the
 * macro looks up the real address, keeps it in a real_ pointer and puts a Logged wrapper in the
 * matching import slots; the wrapper writes to the log and passes the call on. The pointer must be
 * set before the slot changes, since the wrapper calls through it. This module's own imports stay
 * unpatched, so Windows calls made here are not logged. The one function the host looks up at run
 * time is caught in the GetProcAddress wrapper instead.
 */
#include "import_hooks.h"

#include <windows.h>

#include <objbase.h>

#include <string>

#include "call_log.h"

namespace snapvane::testing {

namespace {

// A name in these calls may be a small integer (a class atom or resource ID) instead of a pointer,
// and must not be read as text: 101 comes out as #101. Null is tested first because it would also
// pass as an integer and come out as #0.
std::string Text(const wchar_t* text) {
    if (text == nullptr) {
        return "(null)";
    }
    if (IS_INTRESOURCE(text)) {
        return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(text));
    }
    return Utf8(text);
}

std::string Int(long long value) {
    return std::to_string(value);
}

// Every import slot of the executable that currently points at `original` is set to
// `replacement`; addresses are compared, so forwarded exports are found too.
void Redirect(void* original, void* replacement) {
    // A function that Lookup could not find arrives as null. Its real_ pointer then stays null,
    // which does no harm because no slot leads to its wrapper.
    if (original == nullptr) {
        return;
    }
    // Addresses inside the image are relative to where it was loaded, so each is added to base
    // before use.
    auto* base = reinterpret_cast<std::uint8_t*>(::GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return;
    }
    // There is one descriptor per imported DLL, and a zero Name ends the list. The search covers
    // them all, so it does not matter under which DLL name the executable imports the function.
    for (auto* descriptor =
             reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        // FirstThunk leads to the addresses the loader filled in, one per imported function, ended
        // by zero. They must be bound already, or the comparison with original finds nothing.
        for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
             slot->u1.Function != 0; ++slot) {
            if (reinterpret_cast<void*>(slot->u1.Function) != original) {
                continue;
            }
            // Import pages are commonly read-only, so the write needs temporary access and the old
            // protection is put back afterwards. The second call must have an output pointer too,
            // hence the reuse of old_protection.
            DWORD old_protection = 0;
            ::VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE,
                             &old_protection);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            ::VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), old_protection,
                             &old_protection);
        }
    }
}

// Finds an export of a module that is already loaded; it loads nothing and takes no reference. If
// ole32.dll is not in the process yet, for example, the result is null and its hooks are skipped.
template <typename Function> Function Lookup(const char* module, const char* name) {
    HMODULE handle = ::GetModuleHandleA(module);
    if (handle == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(handle, name)));
}

// One name serves three times: SetFocus fills real_SetFocus, is looked up as "SetFocus" and is
// replaced by LoggedSetFocus. A new hook therefore needs both a real_ pointer and a wrapper of the
// same type.
#define SNAPVANE_HOOK(module, name)                                                                \
    do {                                                                                           \
        real_##name = Lookup<decltype(real_##name)>(module, #name);                                \
        Redirect(reinterpret_cast<void*>(real_##name), reinterpret_cast<void*>(&Logged##name));    \
    } while (false)

// The real functions, null until InstallHostImportHooks fills them. Each type comes from the
// Windows declaration, so the wrappers call with the right signature and calling convention.
decltype(&::RegisterClassExW) real_RegisterClassExW;
decltype(&::UnregisterClassW) real_UnregisterClassW;
decltype(&::CreateWindowExW) real_CreateWindowExW;
decltype(&::DestroyWindow) real_DestroyWindow;
decltype(&::DefWindowProcW) real_DefWindowProcW;
decltype(&::PostQuitMessage) real_PostQuitMessage;
decltype(&::GetMessageW) real_GetMessageW;
decltype(&::SetWindowPos) real_SetWindowPos;
decltype(&::MoveWindow) real_MoveWindow;
decltype(&::SetParent) real_SetParent;
decltype(&::SetFocus) real_SetFocus;
decltype(&::MonitorFromPoint) real_MonitorFromPoint;
decltype(&::CoInitializeEx) real_CoInitializeEx;
decltype(&::CoUninitialize) real_CoUninitialize;
decltype(&::AttachConsole) real_AttachConsole;
decltype(&::AllocConsole) real_AllocConsole;
decltype(&::IsDebuggerPresent) real_IsDebuggerPresent;
decltype(&::LoadLibraryW) real_LoadLibraryW;
decltype(&::FreeLibrary) real_FreeLibrary;
decltype(&::GetProcAddress) real_GetProcAddress;

// Limits the opening GetMessageW line to the first call, as the message loop would otherwise add
// one per message.
bool get_message_seen = false;

// Registers first, then describes the class by comparing its handles with known ones, so the log
// can say exe or arrow where raw handles could differ between runs. LoadIconW returns the same
// shared handle for a resource already loaded, which makes the icon comparison work.
ATOM WINAPI LoggedRegisterClassExW(const WNDCLASSEXW* c) {
    const ATOM atom = real_RegisterClassExW(c);
    const HINSTANCE exe = ::GetModuleHandleW(nullptr);
    HICON own_icon = ::LoadIconW(exe, MAKEINTRESOURCEW(101));
    HCURSOR arrow = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    AppendLogLine(
        "host.RegisterClassExW",
        "class=" + Text(c->lpszClassName) + "\tstyle=" + HexValue(c->style) +
            "\twndproc=" + (c->lpfnWndProc ? "set" : "null") +
            "\tclass_extra=" + Int(c->cbClsExtra) + "\twindow_extra=" + Int(c->cbWndExtra) +
            "\tinstance=" + (c->hInstance == exe ? "exe" : Handle(c->hInstance)) + "\ticon=" +
            (c->hIcon == nullptr ? "null" : (c->hIcon == own_icon ? "exe#101" : "other")) +
            "\tcursor=" + (c->hCursor == arrow ? "arrow" : Handle(c->hCursor)) +
            "\tbrush=" + Handle(c->hbrBackground) + "\tmenu=" + Text(c->lpszMenuName) +
            "\tresult=" + (atom != 0 ? "ok" : "failed"));
    return atom;
}

BOOL WINAPI LoggedUnregisterClassW(LPCWSTR name, HINSTANCE instance) {
    const BOOL ok = real_UnregisterClassW(name, instance);
    AppendLogLine("host.UnregisterClassW", "class=" + Text(name) + "\tresult=" + Int(ok));
    return ok;
}

// Logs the arguments before the call and the handle after it. Creating a window sends it messages
// while the call is still running, so lines from its window procedure land between the two
// entries.
HWND WINAPI LoggedCreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style,
                                  int x, int y, int width, int height, HWND parent, HMENU menu,
                                  HINSTANCE instance, LPVOID parameter) {
    AppendLogLine("host.CreateWindowExW",
                  "ex_style=" + HexValue(ex_style) + "\tclass=" + Text(class_name) +
                      "\ttitle=" + Text(title) + "\tstyle=" + HexValue(style) + "\tx=" + Int(x) +
                      "\ty=" + Int(y) + "\twidth=" + Int(width) + "\theight=" + Int(height) +
                      "\tparent=" + Handle(parent) + "\tmenu=" + Handle(menu) + "\tinstance=" +
                      (instance == ::GetModuleHandleW(nullptr) ? "exe" : Handle(instance)) +
                      "\tparameter=" + (parameter != nullptr ? "set" : "null"));
    HWND window = real_CreateWindowExW(ex_style, class_name, title, style, x, y, width, height,
                                       parent, menu, instance, parameter);
    AppendLogLine("host.CreateWindowExW.result", "hwnd=" + Handle(window));
    return window;
}

BOOL WINAPI LoggedDestroyWindow(HWND window) {
    // Logged first, so whatever the window does while being destroyed follows this line.
    AppendLogLine("host.DestroyWindow", "hwnd=" + Handle(window));
    return real_DestroyWindow(window);
}

LRESULT WINAPI LoggedDefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    AppendLogLine("host.DefWindowProcW", "msg=" + HexValue(message) + "\thwnd=" + Handle(window));
    return real_DefWindowProcW(window, message, wparam, lparam);
}

void WINAPI LoggedPostQuitMessage(int code) {
    AppendLogLine("host.PostQuitMessage", "code=" + Int(code));
    real_PostQuitMessage(code);
}

BOOL WINAPI LoggedGetMessageW(LPMSG message, HWND window, UINT first, UINT last) {
    if (!get_message_seen) {
        get_message_seen = true;
        AppendLogLine("host.GetMessageW",
                      "hwnd=" + Handle(window) + "\tfirst=" + Int(first) + "\tlast=" + Int(last));
    }
    const BOOL result = real_GetMessageW(message, window, first, last);
    // Zero means WM_QUIT, whose wParam holds the code given to PostQuitMessage; other results, -1
    // included, are returned without a line.
    if (result == 0) {
        AppendLogLine("host.GetMessageW.quit",
                      "code=" + Int(static_cast<long long>(message->wParam)));
    }
    return result;
}

BOOL WINAPI LoggedSetWindowPos(HWND window, HWND after, int x, int y, int width, int height,
                               UINT flags) {
    // Moving or resizing can send messages to the window at once, so the request is logged ahead
    // of what it causes.
    AppendLogLine("host.SetWindowPos", "hwnd=" + Handle(window) + "\tafter=" + Handle(after) +
                                           "\tx=" + Int(x) + "\ty=" + Int(y) +
                                           "\twidth=" + Int(width) + "\theight=" + Int(height) +
                                           "\tflags=" + HexValue(flags));
    return real_SetWindowPos(window, after, x, y, width, height, flags);
}

BOOL WINAPI LoggedMoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    AppendLogLine("host.MoveWindow", "hwnd=" + Handle(window) + "\tx=" + Int(x) + "\ty=" + Int(y) +
                                         "\twidth=" + Int(width) + "\theight=" + Int(height) +
                                         "\trepaint=" + Int(repaint));
    return real_MoveWindow(window, x, y, width, height, repaint);
}

HWND WINAPI LoggedSetParent(HWND child, HWND parent) {
    AppendLogLine("host.SetParent", "child=" + Handle(child) + "\tparent=" + Handle(parent));
    return real_SetParent(child, parent);
}

HWND WINAPI LoggedSetFocus(HWND window) {
    AppendLogLine("host.SetFocus", "hwnd=" + Handle(window));
    return real_SetFocus(window);
}

HMONITOR WINAPI LoggedMonitorFromPoint(POINT point, DWORD flags) {
    HMONITOR monitor = real_MonitorFromPoint(point, flags);
    AppendLogLine("host.MonitorFromPoint", "x=" + Int(point.x) + "\ty=" + Int(point.y) +
                                               "\tflags=" + Int(flags) +
                                               "\tmonitor=" + Handle(monitor));
    return monitor;
}

HRESULT WINAPI LoggedCoInitializeEx(LPVOID reserved, DWORD mode) {
    // The thread ID can be matched with the one in engine_create and top_level_message, to check
    // that the host works on one thread. COINIT_APARTMENTTHREADED appears as mode=2.
    AppendLogLine("host.CoInitializeEx", "mode=" + Int(mode) + "\treserved=" + Handle(reserved) +
                                             "\tthread=" + Int(::GetCurrentThreadId()));
    return real_CoInitializeEx(reserved, mode);
}

void WINAPI LoggedCoUninitialize() {
    AppendLogLine("host.CoUninitialize", "thread=" + Int(::GetCurrentThreadId()));
    real_CoUninitialize();
}

BOOL WINAPI LoggedAttachConsole(DWORD process) {
    const BOOL ok = real_AttachConsole(process);
    // The cast to int shows ATTACH_PARENT_PROCESS as -1 instead of 4294967295.
    AppendLogLine("host.AttachConsole",
                  "process=" + Int(static_cast<int>(process)) + "\tresult=" + Int(ok));
    return ok;
}

BOOL WINAPI LoggedAllocConsole() {
    const BOOL ok = real_AllocConsole();
    AppendLogLine("host.AllocConsole", "result=" + Int(ok));
    return ok;
}

BOOL WINAPI LoggedIsDebuggerPresent() {
    const BOOL present = real_IsDebuggerPresent();
    AppendLogLine("host.IsDebuggerPresent", "result=" + Int(present));
    return present;
}

HMODULE WINAPI LoggedLoadLibraryW(LPCWSTR name) {
    // The load runs first, so lines a DLL writes from its DllMain come before this one.
    HMODULE module = real_LoadLibraryW(name);
    AppendLogLine("host.LoadLibraryW",
                  "name=" + Text(name) + "\tresult=" + (module != nullptr ? "ok" : "failed"));
    return module;
}

BOOL WINAPI LoggedFreeLibrary(HMODULE module) {
    AppendLogLine("host.FreeLibrary", "module=" + Handle(module));
    return real_FreeLibrary(module);
}

using EnableNonClientDpiScalingProc = BOOL(WINAPI*)(HWND);
// Set by LoggedGetProcAddress from the address it found, before the wrapper is handed out.
EnableNonClientDpiScalingProc real_EnableNonClientDpiScaling;

BOOL WINAPI LoggedEnableNonClientDpiScaling(HWND window) {
    const BOOL ok = real_EnableNonClientDpiScaling(window);
    AppendLogLine("host.EnableNonClientDpiScaling", "hwnd=" + Handle(window));
    return ok;
}

// Passes lookups through and logs those made by name. An ordinal is a small integer with no text
// to read, so IS_INTRESOURCE must be tested before name is used as a string. Only
// EnableNonClientDpiScaling gets a wrapper in place of its address, and only if it was found, so
// the host still sees null where Windows lacks it.
FARPROC WINAPI LoggedGetProcAddress(HMODULE module, LPCSTR name) {
    FARPROC function = real_GetProcAddress(module, name);
    // The host calls this one through the pointer it looked up, so the pointer is wrapped.
    if (!IS_INTRESOURCE(name) && function != nullptr &&
        std::string(name) == "EnableNonClientDpiScaling") {
        real_EnableNonClientDpiScaling =
            reinterpret_cast<EnableNonClientDpiScalingProc>(reinterpret_cast<void*>(function));
        AppendLogLine("host.GetProcAddress", std::string("name=") + name + "\tresult=found");
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&LoggedEnableNonClientDpiScaling));
    }
    if (!IS_INTRESOURCE(name)) {
        AppendLogLine("host.GetProcAddress", std::string("name=") + name + "\tresult=" +
                                                 (function != nullptr ? "found" : "missing"));
    }
    return function;
}

} // namespace

// Must run after the executable's imports are bound and before any call that should be logged. A
// repeat finds no slot still holding an original and so changes nothing.
void InstallHostImportHooks() {
    SNAPVANE_HOOK("user32.dll", RegisterClassExW);
    SNAPVANE_HOOK("user32.dll", UnregisterClassW);
    SNAPVANE_HOOK("user32.dll", CreateWindowExW);
    SNAPVANE_HOOK("user32.dll", DestroyWindow);
    SNAPVANE_HOOK("user32.dll", DefWindowProcW);
    SNAPVANE_HOOK("user32.dll", PostQuitMessage);
    SNAPVANE_HOOK("user32.dll", GetMessageW);
    SNAPVANE_HOOK("user32.dll", SetWindowPos);
    SNAPVANE_HOOK("user32.dll", MoveWindow);
    SNAPVANE_HOOK("user32.dll", SetParent);
    SNAPVANE_HOOK("user32.dll", SetFocus);
    SNAPVANE_HOOK("user32.dll", MonitorFromPoint);
    SNAPVANE_HOOK("ole32.dll", CoInitializeEx);
    SNAPVANE_HOOK("ole32.dll", CoUninitialize);
    SNAPVANE_HOOK("kernel32.dll", AttachConsole);
    SNAPVANE_HOOK("kernel32.dll", AllocConsole);
    SNAPVANE_HOOK("kernel32.dll", IsDebuggerPresent);
    SNAPVANE_HOOK("kernel32.dll", LoadLibraryW);
    SNAPVANE_HOOK("kernel32.dll", FreeLibrary);
    SNAPVANE_HOOK("kernel32.dll", GetProcAddress);
}

} // namespace snapvane::testing
