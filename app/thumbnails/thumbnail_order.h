#pragma once

#include <QObject>

#include <memory>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace snapvane::thumbnails {

class ThumbnailQueue;

// Tells the thumbnail queues (photos and placeholders) which tiles the grid shows, so they are
// worked on first (QML singleton "ThumbnailOrder").
class ThumbnailOrder : public QObject {
    Q_OBJECT
  public:
    explicit ThumbnailOrder(std::vector<std::weak_ptr<ThumbnailQueue>> queues,
                            QObject* parent = nullptr);

    // The view's top edge in content coordinates and its height, a cell's height and the
    // tiles per row.
    Q_INVOKABLE void showArea(qreal top, qreal height, qreal cellHeight, int columns);

    static ThumbnailOrder* create(QQmlEngine* engine, QJSEngine*);

  private:
    std::vector<std::weak_ptr<ThumbnailQueue>> queues_;
};

} // namespace snapvane::thumbnails
