#pragma once

#include "app/thumbnails/thumbnail_cache.h"

#include <QMutex>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace snapvane::imaging {
struct ThumbnailPixels;
}

namespace snapvane::thumbnails {

struct ThumbnailJob;

// Decodes thumbnails on a pool of worker threads, one per core, best job first: tiles the grid
// shows, top row first, then the others by their distance from what is shown. A job withdrawn
// before a worker took it is never decoded. Finished thumbnails go into the cache as well, so a
// tile scrolled away mid-decode still costs nothing when it comes back. The placeholders' queue
// is one of these too, with its own decoder, thread and cache.
class ThumbnailQueue {
  public:
    static constexpr int maximumWidth = 200;
    // About 700 landscape thumbnails, ten screens of a 1280 x 720 window: scrolling back a
    // while is free, and a large folder leaves room for the tiles' textures.
    static constexpr qsizetype defaultCacheBytes = 64 * 1024 * 1024;

    // What a worker makes of a job: the image, or a null image with the reason in error; a null
    // image without an error means there is nothing to show, which is no failure.
    using Decoder = std::function<QImage(const ThumbnailJob& job, QString* error)>;

    // Workers come from pool when given (tests hold it to control timing), else from a pool of
    // the queue's own with a thread per core.
    explicit ThumbnailQueue(qsizetype cacheBytes = defaultCacheBytes, QThreadPool* pool = nullptr);
    // A queue for other work than the photos' decoding: threads workers of its own (or pool's),
    // which stay at the normal priority unless background says they yield to the UI.
    ThumbnailQueue(Decoder decoder, int threads, bool background, qsizetype cacheBytes,
                   QThreadPool* pool = nullptr);
    ~ThumbnailQueue();
    ThumbnailQueue(const ThumbnailQueue&) = delete;
    ThumbnailQueue& operator=(const ThumbnailQueue&) = delete;

    ThumbnailCache& cache() { return cache_; }

    void submit(std::shared_ptr<ThumbnailJob> job);
    // True when the job had not started; it then never will.
    bool withdraw(const std::shared_ptr<ThumbnailJob>& job);

    // The tiles the grid shows now, first to last; first > last when none.
    void setVisibleTiles(int first, int last);

    // Jobs worked on so far (successfully or not).
    int decodeCount() const { return decodes_.load(); }

    // The upright display copy of a photo, or a null image when the file is not a photo, is
    // damaged or cannot be read (error then says why).
    static QImage decode(const QString& path, QString* error);
    // Pixels of the imaging core as an image the cache and the engine take.
    static QImage toImage(const imaging::ThumbnailPixels& pixels);

  private:
    std::shared_ptr<ThumbnailJob> takeBest();
    void work();

    Decoder decoder_;
    bool background_ = true;
    ThumbnailCache cache_;
    std::unique_ptr<QThreadPool> ownPool_;
    QThreadPool* pool_;
    QMutex mutex_;
    std::vector<std::shared_ptr<ThumbnailJob>> pending_;
    int firstVisible_ = 0;
    int lastVisible_ = -1;
    quint64 arrivals_ = 0;
    std::atomic<int> decodes_{0};
};

} // namespace snapvane::thumbnails
