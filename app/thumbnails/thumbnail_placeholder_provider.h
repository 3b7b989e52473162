#pragma once

#include <QQuickAsyncImageProvider>

#include <memory>

class QThreadPool;

namespace snapvane::thumbnails {

class ThumbnailQueue;

// "image://thumbnailplaceholder/<tile index>/<percent-encoded path>": the camera's own small
// preview from the photo's EXIF, upright, for a tile to show while the photo itself is decoded.
// It takes only the first bytes of the file, on a thread of its own that does not yield to the
// decoding, so a screen of tiles has its previews long before the first photo is done. Answers
// with no image (and no error) when there is no fitting preview or the photo's own thumbnail is
// cached already.
class ThumbnailPlaceholderProvider final : public QQuickAsyncImageProvider {
  public:
    // About 80 previews of 160 x 107, a screen and more: the photos' cache is the one that
    // matters for scrolling, and every byte here adds to the grid's peak.
    static constexpr qsizetype defaultCacheBytes = 4 * 1024 * 1024;

    // photos: the queue whose cached thumbnails make a placeholder pointless. Workers come from
    // pool when given (tests hold it), else from a one-thread pool of the queue's own.
    explicit ThumbnailPlaceholderProvider(std::weak_ptr<ThumbnailQueue> photos,
                                          QThreadPool* pool = nullptr);
    ~ThumbnailPlaceholderProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id,
                                              const QSize& requestedSize) override;

    ThumbnailQueue& queue() { return *queue_; }
    std::weak_ptr<ThumbnailQueue> queueHandle() const { return queue_; }

  private:
    std::weak_ptr<ThumbnailQueue> photos_;
    std::shared_ptr<ThumbnailQueue> queue_;
};

} // namespace snapvane::thumbnails
