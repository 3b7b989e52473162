/*
 * Turns the grid's scroll position into a range of tile indices and hands it to each thumbnail
 * queue that still exists. The queues are looked up through the engine's image providers when the
 * singleton is created, and are held weakly, so this object never prolongs their life.
 */
#include "app/thumbnails/thumbnail_order.h"

#include "app/thumbnails/thumbnail_placeholder_provider.h"
#include "app/thumbnails/thumbnail_provider.h"
#include "app/thumbnails/thumbnail_queue.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace snapvane::thumbnails {

ThumbnailOrder::ThumbnailOrder(std::vector<std::weak_ptr<ThumbnailQueue>> queues, QObject* parent)
    : QObject(parent), queues_(std::move(queues)) {}

void ThumbnailOrder::showArea(qreal top, qreal height, qreal cellHeight, int columns) {
    // An empty range, kept when the view has no area, tells the queues that nothing is shown.
    int first = 0;
    int last = -1;
    if (cellHeight > 0 && columns > 0 && height > 0) {
        // With top 250, height 400, cells of 100 and 4 columns, rows 2 to 6 show, so tiles 8 to
        // 27. Taking ceil minus one leaves out a row that only starts at the bottom edge.
        const int firstRow = std::max(0, int(std::floor(top / cellHeight)));
        const int lastRow = std::max(firstRow, int(std::ceil((top + height) / cellHeight)) - 1);
        first = firstRow * columns;
        last = (lastRow + 1) * columns - 1;
    }
    for (const auto& handle : queues_)
        if (const auto queue = handle.lock())
            queue->setVisibleTiles(first, last);
}

ThumbnailOrder* ThumbnailOrder::create(QQmlEngine* engine, QJSEngine*) {
    // Other providers may stand in for ours (the thumbnail benchmark's reference); the order
    // then has nothing to tell them.
    std::vector<std::weak_ptr<ThumbnailQueue>> queues;
    if (auto* photos =
            dynamic_cast<ThumbnailProvider*>(engine->imageProvider(QStringLiteral("thumbnail"))))
        queues.push_back(photos->queueHandle());
    if (auto* placeholders = dynamic_cast<ThumbnailPlaceholderProvider*>(
            engine->imageProvider(QStringLiteral("thumbnailplaceholder"))))
        queues.push_back(placeholders->queueHandle());
    return new ThumbnailOrder(std::move(queues));
}

} // namespace snapvane::thumbnails
