#pragma once

#include <QImage>
#include <QQuickImageResponse>
#include <QString>

#include <memory>

namespace snapvane::thumbnails {

class ThumbnailQueue;
struct ThumbnailJob;

// The engine's handle on one thumbnail. finished() comes exactly once, always on the thread the
// response belongs to: with the image or an error text ("not a photo"), or right away on
// cancel, as the engine needs it to clean up.
class ThumbnailResponse final : public QQuickImageResponse {
    Q_OBJECT
  public:
    // A response waiting for the queue to decode job's photo.
    ThumbnailResponse(std::shared_ptr<ThumbnailQueue> queue, std::shared_ptr<ThumbnailJob> job);
    // A response answered from the cache; it reports finished once the engine listens.
    explicit ThumbnailResponse(QImage image);
    ~ThumbnailResponse() override;

    QQuickTextureFactory* textureFactory() const override;
    QString errorString() const override { return error_; }
    QImage image() const { return image_; }

    // The cached thumbnail of job's photo at once, else a response that waits for queue, which
    // takes the job.
    static ThumbnailResponse* cachedOrQueued(const std::shared_ptr<ThumbnailQueue>& queue,
                                             std::shared_ptr<ThumbnailJob> job);

    // Called by the queue's workers when a job is done; does nothing when its response was
    // cancelled or is gone.
    static void answer(ThumbnailJob& job, const QImage& image, const QString& error);

  public slots:
    void cancel() override;

  private:
    std::shared_ptr<ThumbnailQueue> queue_;
    std::shared_ptr<ThumbnailJob> job_;
    QImage image_;
    QString error_;
};

} // namespace snapvane::thumbnails
