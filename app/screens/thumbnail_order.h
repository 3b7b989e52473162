#pragma once

#include <QObject>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace snapvane::screens {

class ThumbnailQueue;

// Tells the thumbnail queue which tiles the grid shows, so they are decoded first (QML
// singleton "ThumbnailOrder").
class ThumbnailOrder : public QObject {
    Q_OBJECT
  public:
    explicit ThumbnailOrder(std::weak_ptr<ThumbnailQueue> queue, QObject* parent = nullptr);

    // The view's top edge in content coordinates and its height, a cell's height and the
    // tiles per row.
    Q_INVOKABLE void showArea(qreal top, qreal height, qreal cellHeight, int columns);

    static ThumbnailOrder* create(QQmlEngine* engine, QJSEngine*);

  private:
    std::weak_ptr<ThumbnailQueue> queue_;
};

} // namespace snapvane::screens
