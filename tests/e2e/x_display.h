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

    // The display of $DISPLAY, or the named one (":5").
    explicit XDisplay(const QByteArray& name = {});
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool isConnected() const { return connection_ != nullptr; }

    // Mapped client windows whose _NET_WM_PID is pid: children of the root window, or of a
    // window manager's frame.
    QList<Window> topLevelWindows(qint64 pid);

    // Whether a client holds the root window's substructure redirection, as a window manager does.
    bool windowManagerRunning();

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
