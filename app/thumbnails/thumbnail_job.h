#pragma once

#include <QImage>
#include <QMutex>
#include <QString>

namespace snapvane::thumbnails {

class ThumbnailResponse;

// One tile's request as the queue sees it. The response it answers is reached only under the
// mutex, and is cleared once answered or cancelled, so a decode that finishes after its tile
// was scrolled away touches nothing that the engine may already have deleted.
struct ThumbnailJob {
    QString path;
    QString cacheKey;
    int index = -1;      // place of the tile in the grid; -1 when the request names none
    quint64 arrival = 0; // order of submission, the tie-breaker
    QMutex mutex;
    ThumbnailResponse* response = nullptr;
};

} // namespace snapvane::thumbnails
