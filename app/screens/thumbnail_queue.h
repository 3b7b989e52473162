#pragma once

#include "thumbnail_cache.h"

#include <QMutex>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

namespace snapvane::screens {

struct ThumbnailJob;

// Decodes thumbnails on a pool of worker threads, one per core, best job first: tiles the grid
// shows, top row first, then the others by their distance from what is shown. A job withdrawn
// before a worker took it is never decoded. Finished thumbnails go into the cache as well, so a
// tile scrolled away mid-decode still costs nothing when it comes back.
class ThumbnailQueue {
  public:
    static constexpr int maximumWidth = 200;
    // About 700 landscape thumbnails, ten screens of a 1280 x 720 window: scrolling back a
    // while is free, and a large folder leaves room for the tiles' textures.
    static constexpr qsizetype defaultCacheBytes = 64 * 1024 * 1024;

    // Workers come from pool when given (tests hold it to control timing), else from a pool of
    // the queue's own with a thread per core.
    explicit ThumbnailQueue(qsizetype cacheBytes = defaultCacheBytes, QThreadPool* pool = nullptr);
    ~ThumbnailQueue();
    ThumbnailQueue(const ThumbnailQueue&) = delete;
    ThumbnailQueue& operator=(const ThumbnailQueue&) = delete;

    ThumbnailCache& cache() { return cache_; }

    void submit(std::shared_ptr<ThumbnailJob> job);
    // True when the job had not started; it then never will.
    bool withdraw(const std::shared_ptr<ThumbnailJob>& job);

    // The tiles the grid shows now, first to last; first > last when none.
    void setVisibleTiles(int first, int last);

    // Photos decoded so far (successfully or not).
    int decodeCount() const { return decodes_.load(); }

    // The upright display copy of a photo, or a null image when the file is not a photo, is
    // damaged or cannot be read (error then says why).
    static QImage decode(const QString& path, QString* error);

  private:
    std::shared_ptr<ThumbnailJob> takeBest();
    void work();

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

} // namespace snapvane::screens
