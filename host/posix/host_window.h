#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWindow>

#include <memory>

class QEvent;

// A top-level window that keeps one embedded child window covering its client area and focused,
// and routes every event of its native window through a virtual handler first.
class HostWindow {
  public:
    HostWindow();
    virtual ~HostWindow();

    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Opens the native window at origin and size in logical pixels. True when the window exists
    // and OnWindowCreated agreed.
    bool Open(const QString& title, QPoint origin, QSize size);
    void SetQuitWhenClosed(bool quitWhenClosed) { quitWhenClosed_ = quitWhenClosed; }
    QRect ClientArea() const;
    // Makes child the content; nullptr lets go of the current one (before it is destroyed).
    void EmbedChild(QWindow* child);
    void DestroyNativeWindow();
    QWindow* nativeWindow() const { return window_.get(); }

    // Returns true when the event was fully handled and must not reach default processing.
    virtual bool HandleWindowEvent(QEvent* event);

    static int liveWindowCount();

  protected:
    virtual bool OnWindowCreated() { return true; }
    virtual void OnWindowDestroying() {}

  private:
    class NativeWindow;

    void closeRequested();

    bool quitWhenClosed_ = false;
    std::unique_ptr<QWindow> window_;
    QPointer<QWindow> child_;
};
