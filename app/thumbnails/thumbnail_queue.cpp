/*
 * Runs decoding jobs on a thread pool and picks their order as late as possible. submit() stores a
 * job and starts one run of work(), which takes the best pending job at that moment, decodes it,
 * caches the image and answers the response. mutex_ guards the pending jobs, the visible range and
 * the arrival counter, but is released before decoding, so tiles can be submitted, withdrawn or
 * reordered meanwhile.
 */
#include "app/thumbnails/thumbnail_queue.h"

#include "app/thumbnails/thumbnail_job.h"
#include "app/thumbnails/thumbnail_response.h"

#include "app/imaging/thread_priority.h"
#include "app/imaging/thumbnail_decoding.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace snapvane::thumbnails {

ThumbnailQueue::ThumbnailQueue(qsizetype cacheBytes, QThreadPool* pool)
    : ThumbnailQueue(
          [](const ThumbnailJob& job, QString* error) { return decode(job.path, error); },
          QThread::idealThreadCount(), true, cacheBytes, pool) {}

ThumbnailQueue::ThumbnailQueue(Decoder decoder, int threads, bool background, qsizetype cacheBytes,
                               QThreadPool* pool)
    : decoder_(std::move(decoder)), background_(background), cache_(cacheBytes), pool_(pool) {
    if (!pool_) {
        ownPool_ = std::make_unique<QThreadPool>();
        ownPool_->setMaxThreadCount(std::max(1, threads));
        pool_ = ownPool_.get();
    }
}

ThumbnailQueue::~ThumbnailQueue() {
    {
        // Runs that have not started yet then find no job and return at once. The lock must end
        // before the wait below, because those runs need it in takeBest().
        QMutexLocker lock(&mutex_);
        pending_.clear();
    }
    // Runs hold a plain this, so all of them must finish before the members go.
    pool_->waitForDone();
}

void ThumbnailQueue::submit(std::shared_ptr<ThumbnailJob> job) {
    {
        QMutexLocker lock(&mutex_);
        job->arrival = arrivals_++;
        pending_.push_back(std::move(job));
    }
    // One run per job; each takes whichever job is best when it starts, so the pool's own order
    // does not matter.
    pool_->start([this] { work(); });
}

bool ThumbnailQueue::withdraw(const std::shared_ptr<ThumbnailJob>& job) {
    QMutexLocker lock(&mutex_);
    // Compares pointers, so of two jobs for the same path only the one given is removed.
    const auto found = std::find(pending_.begin(), pending_.end(), job);
    if (found == pending_.end())
        return false;
    pending_.erase(found);
    return true;
}

void ThumbnailQueue::setVisibleTiles(int first, int last) {
    QMutexLocker lock(&mutex_);
    firstVisible_ = first;
    lastVisible_ = last;
}

std::shared_ptr<ThumbnailJob> ThumbnailQueue::takeBest() {
    QMutexLocker lock(&mutex_);
    if (pending_.empty())
        return nullptr;
    const bool anyShown = firstVisible_ <= lastVisible_;
    // Shown tiles in grid order; the rest by distance from them (the upper one first), so rows
    // just outside the view, what scrolling reveals next, come before far ones; unknown places
    // last, in arrival order.
    const auto rank = [&](const ThumbnailJob& job) {
        // Ranks compare group first, then place, then tie-breaker. With tiles 8 to 15 shown, tile
        // 9 gets (0, 9), tile 6 gets (1, 2, 6) and tile 17 gets (1, 2, 17), so they run in that
        // order. The casts give all three returns the same tuple type, which the lambda needs.
        if (job.index < 0)
            return std::tuple(2, qint64(0), job.arrival);
        if (anyShown && job.index >= firstVisible_ && job.index <= lastVisible_)
            return std::tuple(0, qint64(job.index), job.arrival);
        // With nothing shown, the index itself serves as distance, which gives plain grid order
        // from the top.
        const qint64 distance = !anyShown                   ? job.index
                                : job.index < firstVisible_ ? firstVisible_ - job.index
                                                            : job.index - lastVisible_;
        return std::tuple(1, distance, quint64(job.index));
    };
    // Searched afresh for each job, since every change of the visible range changes the ranks.
    const auto best =
        std::min_element(pending_.begin(), pending_.end(),
                         [&](const auto& a, const auto& b) { return rank(*a) < rank(*b); });
    std::shared_ptr<ThumbnailJob> job = std::move(*best);
    pending_.erase(best);
    return job;
}

void ThumbnailQueue::work() {
    // Decoding takes every core; the UI thread must still get one the moment it wants it, or
    // scrolling stutters while tiles load.
    if (background_)
        imaging::lowerCurrentThreadPriority();
    const std::shared_ptr<ThumbnailJob> job = takeBest();
    if (!job)
        return; // withdrawn meanwhile
    QString error;
    const QImage image = decoder_(*job, &error);
    ++decodes_;
    // Cached before the answer and even if the response was cancelled. Null images are left out,
    // so a file that failed is tried again on its next request.
    if (!image.isNull())
        cache_.insert(job->cacheKey, image);
    ThumbnailResponse::answer(*job, image, error);
}

QImage ThumbnailQueue::decode(const QString& path, QString* error) {
    // An exception must not leave a pool thread, where it would end the program, so it becomes an
    // error text here.
    try {
        const auto pixels =
            imaging::decodeThumbnail(std::filesystem::path(path.toStdU16String()), maximumWidth);
        if (!pixels) {
            *error = QStringLiteral("not a photo: %1").arg(path);
            return {};
        }
        return toImage(*pixels);
    } catch (const std::exception& failure) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, QString::fromUtf8(failure.what()));
        return {};
    }
}

QImage ThumbnailQueue::toImage(const imaging::ThumbnailPixels& pixels) {
    QImage image(pixels.width, pixels.height, QImage::Format_RGB888);
    const std::size_t rowBytes = std::size_t(pixels.width) * 3;
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(image.scanLine(y), pixels.rgb.data() + rowBytes * y, rowBytes);
    return image;
}

} // namespace snapvane::thumbnails
