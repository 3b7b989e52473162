#pragma once

#include <QQuickAsyncImageProvider>

#include <memory>

namespace snapvane::thumbnails {

class ThumbnailQueue;
struct ThumbnailJob;

// "image://thumbnail/<tile index>/<percent-encoded path>": the photo upright, at most 200 pixels
// wide and never larger than the file itself, decoded on every core with the tiles the grid
// shows first. A file that is no photo, is damaged or cannot be read answers with an error, which
// the grid shows as a "not a photo" tile. "image://thumbnail/<percent-encoded path>" works too,
// without a place in the grid's order.
class ThumbnailProvider final : public QQuickAsyncImageProvider {
  public:
    explicit ThumbnailProvider(std::shared_ptr<ThumbnailQueue> queue = nullptr);
    ~ThumbnailProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id,
                                              const QSize& requestedSize) override;

    // The job a request id names, with the file's cache key.
    static std::shared_ptr<ThumbnailJob> jobFor(const QString& id);

    ThumbnailQueue& queue() { return *queue_; }
    std::weak_ptr<ThumbnailQueue> queueHandle() const { return queue_; }

  private:
    std::shared_ptr<ThumbnailQueue> queue_;
};

} // namespace snapvane::thumbnails
