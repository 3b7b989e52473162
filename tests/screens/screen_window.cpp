/*
 * Opens the app's root page in a real window and lets tests act on it. The constructor prepares
 * the engine, loads the page, and is ready only once the window is exposed and the page stack has
 * settled. Later calls go through root(), so check isReady() before using them.
 */
#include "screen_window.h"

#include "app/screens/app_context.h"
#include "app/shell/app_root.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

ScreenWindow::ScreenWindow(snapvane::i18n::Localization& localization, QSize size)
    : view_(std::make_unique<QQuickView>()) {
    // Both preparations come before setSource(), because loading already creates the QML objects
    // that depend on them.
    snapvane::shell::AppRoot::prepareQmlEngine(*view_->engine(), localization);
    snapvane::screens::AppContext::prepare(*view_->engine(), localization)
        .setAssetsPath(QStringLiteral(SNAPVANE_BIN_DIR "/data/velmora_assets"));
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(size);
    view_->setSource(QUrl(QStringLiteral("qrc:/snapvane/Snapvane/Shell/AppRoot.qml")));
    for (const QQmlError& error : view_->errors())
        error_ += error.toString() + QLatin1Char('\n');
    // Without a root item there is nothing to show; ready_ stays false and error_ holds the QML
    // errors.
    if (!view_->rootObject())
        return;
    view_->show();
    ready_ = QTest::qWaitForWindowExposed(view_.get()) && currentPage() != nullptr;
    if (!ready_ && error_.isEmpty())
        error_ = QStringLiteral("the window was not shown");
}

QQuickItem* ScreenWindow::currentPage() {
    auto* stack = root()->findChild<QQuickItem*>(QStringLiteral("pageStack"));
    if (!stack)
        return nullptr;
    // Wait for the slide to end, so that only one page is there.
    if (!QTest::qWaitFor([stack] { return !stack->property("busy").toBool(); }, 10000))
        return nullptr;
    return stack->property("currentItem").value<QQuickItem*>();
}

void ScreenWindow::replacePage(const QString& url, const QVariantMap& properties) {
    // Functions written in QML take their arguments as QVariant, so both are passed as that type.
    QMetaObject::invokeMethod(root(), "replacePage", Q_ARG(QVariant, url),
                              Q_ARG(QVariant, QVariant(properties)));
}

void ScreenWindow::click(QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

bool ScreenWindow::shown(const QQuickItem* item) {
    // isVisible() already takes the parents into account, while opacity() is the item's own value
    // only.
    return item && item->isVisible() && item->opacity() > 0;
}

bool ScreenWindow::save(const QString& fileName) {
    return view_->grabWindow().save(QStringLiteral(SNAPVANE_TEST_ARTIFACTS "/") + fileName);
}
