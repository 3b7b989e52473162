/*
 * Answers requests with small previews from a queue of its own, which runs preview() on a single
 * worker at normal priority. The photos' cache is consulted twice, on request and again when the
 * worker reaches the job, because the photo may have been decoded while the job waited.
 */
#include "app/thumbnails/thumbnail_placeholder_provider.h"

#include "app/thumbnails/thumbnail_job.h"
#include "app/thumbnails/thumbnail_provider.h"
#include "app/thumbnails/thumbnail_queue.h"
#include "app/thumbnails/thumbnail_response.h"

#include "app/imaging/exif_thumbnail.h"

namespace snapvane::thumbnails {

namespace {

// A photos' queue that is already gone counts as not cached. The lock keeps the queue alive during
// the lookup.
bool photoCached(const std::weak_ptr<ThumbnailQueue>& photos, const QString& key) {
    const auto queue = photos.lock();
    return queue && queue->cache().contains(key);
}

QImage preview(const std::weak_ptr<ThumbnailQueue>& photos, const ThumbnailJob& job) {
    // Decoded meanwhile: the tile shows the photo itself now.
    if (photoCached(photos, job.cacheKey))
        return {};
    try {
        const auto pixels = imaging::decodeExifThumbnail(
            std::filesystem::path(job.path.toStdU16String()), ThumbnailQueue::maximumWidth);
        // No embedded preview gives a null image and leaves the error empty, so the tile does not
        // count as failed.
        return pixels ? ThumbnailQueue::toImage(*pixels) : QImage();
    } catch (const std::exception&) {
        return {}; // the photo's own decode reports what is wrong with the file
    }
}

} // namespace

// The decoder captures its own weak handle instead of this, so a worker never reaches into the
// provider.
ThumbnailPlaceholderProvider::ThumbnailPlaceholderProvider(std::weak_ptr<ThumbnailQueue> photos,
                                                           QThreadPool* pool)
    : photos_(photos),
      queue_(std::make_shared<ThumbnailQueue>(
          [photos](const ThumbnailJob& job, QString*) { return preview(photos, job); }, 1, false,
          defaultCacheBytes, pool)) {}

ThumbnailPlaceholderProvider::~ThumbnailPlaceholderProvider() = default;

QQuickImageResponse* ThumbnailPlaceholderProvider::requestImageResponse(const QString& id,
                                                                        const QSize&) {
    auto job = ThumbnailProvider::jobFor(id);
    // Both providers build jobs with jobFor, so this key equals the one the photo is cached under
    // as long as the file is unchanged.
    if (photoCached(photos_, job->cacheKey))
        return new ThumbnailResponse(QImage());
    return ThumbnailResponse::cachedOrQueued(queue_, std::move(job));
}

} // namespace snapvane::thumbnails
