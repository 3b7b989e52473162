#pragma once

#include "app/i18n/localization.h"

#include <QQuickItem>
#include <QQuickView>
#include <QString>

#include <memory>

// The app's root page (the page stack, starting with the login screen) in a window of its own,
// prepared like the app prepares its engine.
class ScreenWindow {
  public:
    ScreenWindow(snapvane::i18n::Localization& localization, QSize size = QSize(1280, 720));

    bool isReady() const { return ready_; }
    QString errorText() const { return error_; }
    QQuickView& view() { return *view_; }
    QQuickItem* root() const { return view_->rootObject(); }

    // The page the stack shows, once no transition runs.
    QQuickItem* currentPage();
    // Replaces the page by `url` with `properties`, as the pages themselves do.
    void replacePage(const QString& url, const QVariantMap& properties = {});
    // An item or object of the current page by its objectName.
    template <typename T = QQuickItem> T* find(const QString& name) {
        QQuickItem* page = currentPage();
        return page ? page->findChild<T*>(name) : nullptr;
    }
    // Clicks the middle of an item with the left button.
    static void click(QQuickItem* item);
    // Whether an item and all its parents are visible (what the user can see).
    static bool shown(const QQuickItem* item);
    bool save(const QString& fileName);

  private:
    std::unique_ptr<QQuickView> view_;
    bool ready_ = false;
    QString error_;
};
