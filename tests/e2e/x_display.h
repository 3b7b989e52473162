#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

// The test's own client of the X server that the app runs on: finds the app's top-level window
// and reads what a window manager or a user would see of it (title, geometry, size hints,
// pixels), and asks it to close the way a window manager does.
class XDisplay {
  public:
    using Window = std::uint32_t;

    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool isConnected() const { return connection_ != nullptr; }

    // Mapped children of the root window whose _NET_WM_PID is pid.
    QList<Window> topLevelWindows(qint64 pid);

    // Child windows of a window, such as the engine's view embedded in the host window.
    QList<Window> children(Window window);

    QString title(Window window);
    // Position relative to the root window and size, both in pixels.
    QRect geometry(Window window);
    // The minimum size of WM_NORMAL_HINTS, when the window announces one.
    std::optional<QSize> minimumSize(Window window);
    bool supportsDeleteWindow(Window window);

    // The window's area as the screen shows it, children included.
    QImage grab(Window window);

    void resize(Window window, QSize size);
    // WM_DELETE_WINDOW, as a window manager sends it when the user closes the window.
    void requestClose(Window window);

  private:
    std::uint32_t atom(const char* name);
    QByteArray property(Window window, std::uint32_t name, std::uint32_t type);

    xcb_connection_t* connection_ = nullptr;
    Window root_ = 0;
};
