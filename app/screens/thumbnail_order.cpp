/*
 * Turns the grid's scroll position into a range of tile indexes for the thumbnail queue. The queue
 * is held weakly, so a report that arrives after it is gone is dropped.
 */
#include "thumbnail_order.h"

#include "thumbnail_provider.h"
#include "thumbnail_queue.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace snapvane::screens {

ThumbnailOrder::ThumbnailOrder(std::weak_ptr<ThumbnailQueue> queue, QObject* parent)
    : QObject(parent), queue_(std::move(queue)) {}

void ThumbnailOrder::showArea(qreal top, qreal height, qreal cellHeight, int columns) {
    const auto queue = queue_.lock();
    if (!queue)
        return;
    if (cellHeight <= 0 || columns <= 0 || height <= 0) {
        queue->setVisibleTiles(0, -1);
        return;
    }
    const int firstRow = std::max(0, int(std::floor(top / cellHeight)));
    // With top 250, height 400, cells 100 high and 4 columns, rows 2 to 6 are shown, which gives
    // tiles 8 to 27. The last index may pass the end of the photos, whose count is not known here.
    const int lastRow = std::max(firstRow, int(std::ceil((top + height) / cellHeight)) - 1);
    queue->setVisibleTiles(firstRow * columns, (lastRow + 1) * columns - 1);
}

ThumbnailOrder* ThumbnailOrder::create(QQmlEngine* engine, QJSEngine*) {
    // Another provider may stand in for ours (the thumbnail benchmark's reference); the order
    // then has nothing to tell.
    auto* provider =
        dynamic_cast<ThumbnailProvider*>(engine->imageProvider(QStringLiteral("thumbnail")));
    return new ThumbnailOrder(provider ? provider->queueHandle() : std::weak_ptr<ThumbnailQueue>());
}

} // namespace snapvane::screens
