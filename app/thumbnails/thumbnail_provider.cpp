/*
 * Parses a request id into a job and passes it on with the queue, to be answered from the cache or
 * by a worker.
 */
#include "app/thumbnails/thumbnail_provider.h"

#include "app/thumbnails/thumbnail_cache.h"
#include "app/thumbnails/thumbnail_job.h"
#include "app/thumbnails/thumbnail_queue.h"
#include "app/thumbnails/thumbnail_response.h"

#include <QUrl>

namespace snapvane::thumbnails {

ThumbnailProvider::ThumbnailProvider(std::shared_ptr<ThumbnailQueue> queue)
    : queue_(queue ? std::move(queue) : std::make_shared<ThumbnailQueue>()) {}

ThumbnailProvider::~ThumbnailProvider() = default;

std::shared_ptr<ThumbnailJob> ThumbnailProvider::jobFor(const QString& id) {
    auto job = std::make_shared<ThumbnailJob>();
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    bool numbered = false;
    // "12/%2Fa.jpg" gives index 12 and path "/a.jpg". Without a number before the first slash, the
    // whole id is the path and the index is -1.
    const int index = slash > 0 ? id.left(slash).toInt(&numbered) : -1;
    job->index = numbered ? index : -1;
    job->path = QUrl::fromPercentEncoding((numbered ? id.mid(slash + 1) : id).toUtf8());
    // Looks at the file on the requesting thread, so the key describes the file as it was before
    // any waiting in the queue.
    job->cacheKey = ThumbnailCache::keyFor(job->path);
    return job;
}

QQuickImageResponse* ThumbnailProvider::requestImageResponse(const QString& id, const QSize&) {
    return ThumbnailResponse::cachedOrQueued(queue_, jobFor(id));
}

} // namespace snapvane::thumbnails
