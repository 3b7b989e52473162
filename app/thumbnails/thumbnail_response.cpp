#include "app/thumbnails/thumbnail_response.h"

#include "app/thumbnails/thumbnail_job.h"
#include "app/thumbnails/thumbnail_queue.h"
#include "app/thumbnails/thumbnail_texture_factory.h"

#include <QMutexLocker>

namespace snapvane::thumbnails {

ThumbnailResponse::ThumbnailResponse(std::shared_ptr<ThumbnailQueue> queue,
                                     std::shared_ptr<ThumbnailJob> job)
    : queue_(std::move(queue)), job_(std::move(job)) {
    job_->response = this;
}

ThumbnailResponse::ThumbnailResponse(QImage image) : image_(std::move(image)) {
    // The engine connects to finished() only after the request returns.
    QMetaObject::invokeMethod(this, &ThumbnailResponse::finished, Qt::QueuedConnection);
}

ThumbnailResponse::~ThumbnailResponse() {
    if (!job_)
        return;
    QMutexLocker lock(&job_->mutex);
    if (job_->response == this)
        job_->response = nullptr;
}

ThumbnailResponse* ThumbnailResponse::cachedOrQueued(const std::shared_ptr<ThumbnailQueue>& queue,
                                                     std::shared_ptr<ThumbnailJob> job) {
    const QImage cached = queue->cache().find(job->cacheKey);
    if (!cached.isNull())
        return new ThumbnailResponse(cached);
    auto* response = new ThumbnailResponse(queue, job);
    queue->submit(std::move(job));
    return response;
}

QQuickTextureFactory* ThumbnailResponse::textureFactory() const {
    return image_.isNull() ? nullptr : new ThumbnailTextureFactory(image_);
}

void ThumbnailResponse::answer(ThumbnailJob& job, const QImage& image, const QString& error) {
    QMutexLocker lock(&job.mutex);
    ThumbnailResponse* response = job.response;
    if (!response)
        return;
    job.response = nullptr;
    response->image_ = image;
    response->error_ = error;
    // Reported from the response's own thread: the engine connects to finished() only after the
    // request returned, and a worker may be done before that. Dropped if the response is gone.
    QMetaObject::invokeMethod(
        response, [response] { emit response->finished(); }, Qt::QueuedConnection);
}

void ThumbnailResponse::cancel() {
    if (!job_)
        return;
    queue_->withdraw(job_);
    {
        QMutexLocker lock(&job_->mutex);
        if (job_->response != this)
            return; // answered already
        job_->response = nullptr;
    }
    emit finished();
}

} // namespace snapvane::thumbnails
