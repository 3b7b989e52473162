#pragma once

#include <windows.h>

#include <string>

namespace snapvane::host {

// A top-level window positioned and sized in logical pixels (one per physical pixel at 96 DPI),
// with one embedded child kept on the client area.
class Win32Window {
  public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // True when the native window exists and OnWindowCreated accepted it.
    bool Open(const std::wstring& title, const Point& origin, const Size& size);
    void SetQuitWhenClosed(bool quit_when_closed);
    RECT ClientArea();
    void EmbedChild(HWND child);
    void DestroyNativeWindow();
    HWND GetHandle() const { return window_handle_; }

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam);

    static constexpr const wchar_t* kClassName = L"VELMORA_RUNNER_WIN32_WINDOW";

  protected:
    virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroying();

  private:
    static void RegisterWindowClass();
    static void UnregisterWindowClass();

    bool quit_when_closed_ = false;
    HWND window_handle_ = nullptr;
    HWND child_content_ = nullptr;

    // Only touched on the thread that runs the message loop.
    static int live_window_count_;
};

} // namespace snapvane::host
