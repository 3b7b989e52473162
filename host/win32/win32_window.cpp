/*
 * Opens a native top-level window, routes its messages to the C++ object that owns it, and keeps
 * an embedded child filling the client area. Open hands `this` to CreateWindowExW; WindowProcedure
 * stores that pointer in the window's user data on WM_NCCREATE and from then on forwards messages
 * to the virtual HandleWindowMessage. Teardown can start from DestroyNativeWindow or from the user
 * closing the window, and both ways pass through WM_DESTROY. The window class is shared: it is
 * registered by Open when needed and dropped once no Win32Window object is left.
 */
#include "win32_window.h"

#include "resources/resource_ids.h"
#include "snapvane/engine.h"
#include "window_class_registration.h"

namespace snapvane::host {

namespace {

constexpr double kBaseDpi = 96.0;

// Truncates toward zero: 101 at scale 1.25 is 126.25 and becomes 126.
int Scale(int logical, double scale) {
    return static_cast<int>(logical * scale);
}

// Older systems lack the call, so it is looked up rather than linked.
void EnableNonClientScaling(HWND window) {
    HMODULE user32 = ::LoadLibraryW(L"User32.dll");
    if (user32 == nullptr) {
        return;
    }
    using EnableNonClientDpiScalingProc = BOOL(WINAPI*)(HWND);
    // The cast goes through void* because GetProcAddress returns a generic function pointer type
    // that compilers may warn about converting directly.
    auto enable = reinterpret_cast<EnableNonClientDpiScalingProc>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable != nullptr) {
        enable(window);
    }
    ::FreeLibrary(user32);
}

} // namespace

// Counts Win32Window objects, not open native windows: an object that was never opened, or whose
// window is closed, still counts.
int Win32Window::live_window_count_ = 0;

Win32Window::Win32Window() {
    ++live_window_count_;
}

Win32Window::~Win32Window() {
    // Lowered first so that destroying the last window also unregisters the class.
    --live_window_count_;
    // The derived part is already gone here, so OnWindowDestroying and HandleWindowMessage resolve
    // to the base versions; an override does not run.
    DestroyNativeWindow();
}

bool Win32Window::Open(const std::wstring& title, const Point& origin, const Size& size) {
    // Lets one object be opened again. The object itself is counted, so this cannot unregister the
    // class that is needed next.
    DestroyNativeWindow();
    RegisterWindowClass();

    const POINT unscaled_origin{origin.x, origin.y};
    HMONITOR monitor = ::MonitorFromPoint(unscaled_origin, MONITOR_DEFAULTTONEAREST);
    // The scale comes from the monitor nearest to the origin: 144 DPI gives 1.5, so a width of 800
    // becomes 1200 physical pixels.
    const double scale = SnapvaneDesktopGetDpiForMonitor(monitor) / kBaseDpi;

    // window_handle_ is already set when this returns, because WM_NCCREATE is delivered during the
    // call; the local variable serves just to detect failure.
    HWND window = ::CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    Scale(origin.x, scale), Scale(origin.y, scale),
                                    Scale(size.width, scale), Scale(size.height, scale), nullptr,
                                    nullptr, ::GetModuleHandleW(nullptr), this);
    if (window == nullptr) {
        return false;
    }
    // If the hook returns false, the native window still exists; it goes with the next Open,
    // DestroyNativeWindow or the destructor.
    return OnWindowCreated();
}

void Win32Window::SetQuitWhenClosed(bool quit_when_closed) {
    quit_when_closed_ = quit_when_closed;
}

RECT Win32Window::ClientArea() {
    // Zeroed first, so a failed call yields an empty rectangle instead of stray values.
    RECT area{};
    ::GetClientRect(window_handle_, &area);
    return area;
}

void Win32Window::EmbedChild(HWND child) {
    child_content_ = child;
    ::SetParent(child, window_handle_);
    // Measured after reparenting, since the child's position is now relative to this client area.
    const RECT area = ClientArea();
    ::MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    ::SetFocus(child);
}

void Win32Window::DestroyNativeWindow() {
    // Runs even when no window is open, and runs again from WM_DESTROY when one is, so an override
    // must tolerate repeated calls.
    OnWindowDestroying();
    if (window_handle_ != nullptr) {
        ::DestroyWindow(window_handle_);
        window_handle_ = nullptr;
    }
    if (live_window_count_ == 0) {
        UnregisterWindowClass();
    }
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
    // The first message that carries the `this` pointer given to CreateWindowExW; messages that
    // arrive earlier find no user data and get default handling below.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableNonClientScaling(window);
        self->window_handle_ = window;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
        return self->HandleWindowMessage(window, message, wparam, lparam);
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
        // Cleared before the hook, so GetHandle returns null inside this call of
        // OnWindowDestroying.
        window_handle_ = nullptr;
        OnWindowDestroying();
        // Zero only while the last object is being destroyed. When the user closes the window of a
        // living object the count is at least 1 and the class stays for a later Open.
        if (live_window_count_ == 0) {
            UnregisterWindowClass();
        }
        if (quit_when_closed_) {
            ::PostQuitMessage(0);
        }
        return 0;
    case WM_DPICHANGED: {
        // Windows passes a rectangle already scaled for the new DPI, so Scale is not applied; the
        // resulting WM_SIZE refits the child.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE: {
        const RECT area = ClientArea();
        if (child_content_ != nullptr) {
            ::MoveWindow(child_content_, area.left, area.top, area.right - area.left,
                         area.bottom - area.top, TRUE);
        }
        return 0;
    }
    case WM_ACTIVATE:
        // Focus belongs to the child, so keyboard input reaches the content after the window is
        // activated.
        if (child_content_ != nullptr) {
            ::SetFocus(child_content_);
        }
        return 0;
    default:
        return ::DefWindowProcW(window_handle_, message, wparam, lparam);
    }
}

bool Win32Window::OnWindowCreated() {
    return true;
}

void Win32Window::OnWindowDestroying() {}

void Win32Window::RegisterWindowClass() {
    WindowClassRegistration& record = WindowClassRegistration::Instance();
    if (record.registered) {
        return;
    }
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = WindowProcedure;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hIcon =
        ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(SNAPVANE_IDI_APP_ICON));
    window_class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // With no background brush the system does not erase the client area before painting, which
    // avoids a flash under the child.
    window_class.hbrBackground = nullptr;
    window_class.lpszMenuName = nullptr;
    window_class.lpszClassName = kClassName;
    // A failure shows later, when the window cannot be created.
    ::RegisterClassExW(&window_class);
    record.registered = true;
}

void Win32Window::UnregisterWindowClass() {
    ::UnregisterClassW(kClassName, ::GetModuleHandleW(nullptr));
    WindowClassRegistration::Instance().registered = false;
}

} // namespace snapvane::host
