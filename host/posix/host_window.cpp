#include "host_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QTimer>

namespace {
int liveWindows = 0;
}

// The native window forwards each of its events to the owning HostWindow first.
class HostWindow::NativeWindow final : public QWindow {
  public:
    explicit NativeWindow(HostWindow& owner) : owner_(owner) {
        setSurfaceType(QSurface::RasterSurface);
    }

    // The platform's accessibility bridge starts its tree at the top-level windows and never
    // descends into child windows, so the embedded view would stay unseen: this window stands
    // for the view's own accessible root.
    QAccessibleInterface* accessibleRoot() const override {
        if (owner_.child_)
            return owner_.child_->accessibleRoot();
        return QWindow::accessibleRoot();
    }

  protected:
    bool event(QEvent* event) override {
        if (owner_.HandleWindowEvent(event))
            return true;
        return QWindow::event(event);
    }

  private:
    HostWindow& owner_;
};

HostWindow::HostWindow() {
    ++liveWindows;
}

HostWindow::~HostWindow() {
    --liveWindows;
    // Only the base version of OnWindowDestroying runs from here, as in any destructor.
    DestroyNativeWindow();
}

int HostWindow::liveWindowCount() {
    return liveWindows;
}

bool HostWindow::Open(const QString& title, QPoint origin, QSize size) {
    DestroyNativeWindow();
    window_ = std::make_unique<NativeWindow>(*this);
    window_->setTitle(title);
    window_->setGeometry(QRect(origin, size));
    window_->setFramePosition(origin);
    window_->show();
    if (!window_->handle())
        return false;
    return OnWindowCreated();
}

QRect HostWindow::ClientArea() const {
    return window_ ? QRect(QPoint(0, 0), window_->size()) : QRect();
}

void HostWindow::EmbedChild(QWindow* child) {
    child_ = child;
    if (!child_ || !window_)
        return;
    child_->setParent(window_.get());
    // Assistive tools name the window after the view they reach; it carries the host's title.
    child_->setTitle(window_->title());
    QObject::connect(window_.get(), &QWindow::windowTitleChanged, child_, &QWindow::setTitle);
    child_->setGeometry(ClientArea());
    child_->show();
    child_->requestUpdate();
    child_->requestActivate();
}

void HostWindow::DestroyNativeWindow() {
    OnWindowDestroying();
    child_ = nullptr;
    window_.reset();
}

bool HostWindow::HandleWindowEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        if (child_)
            child_->setGeometry(ClientArea());
        return false;
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
        if (child_)
            child_->requestActivate();
        return false;
    case QEvent::Close:
        event->accept();
        closeRequested();
        return true;
    default:
        return false;
    }
}

void HostWindow::closeRequested() {
    // The native window cannot be destroyed inside its own event handler: end it from the loop.
    QTimer::singleShot(0, [this] {
        DestroyNativeWindow();
        if (quitWhenClosed_)
            QCoreApplication::exit(0);
    });
}
