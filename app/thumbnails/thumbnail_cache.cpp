/*
 * Keeps decoded images in a QCache whose costs are their byte sizes, and takes one mutex in each
 * member that touches it, const ones included.
 */
#include "app/thumbnails/thumbnail_cache.h"

#include <QFileInfo>
#include <QMutexLocker>

namespace snapvane::thumbnails {

ThumbnailCache::ThumbnailCache(qsizetype budgetBytes) : images_(budgetBytes) {}

QString ThumbnailCache::keyFor(const QString& path) {
    const QFileInfo info(path);
    // The path goes in last, so a "%1" within a file name is not taken for a placeholder by a
    // later arg().
    return QStringLiteral("%1|%2|%3")
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(path);
}

QImage ThumbnailCache::find(const QString& key) {
    QMutexLocker lock(&mutex_);
    const QImage* image = images_.object(key);
    // Copied while the lock is held, since an insert on another thread may delete the cached
    // object; the copy shares its pixels.
    return image ? *image : QImage();
}

bool ThumbnailCache::contains(const QString& key) const {
    QMutexLocker lock(&mutex_);
    return images_.contains(key);
}

void ThumbnailCache::insert(const QString& key, const QImage& image) {
    QMutexLocker lock(&mutex_);
    // QCache owns the new image and deletes it at once if it alone exceeds the budget.
    images_.insert(key, new QImage(image), image.sizeInBytes());
}

qsizetype ThumbnailCache::budgetBytes() const {
    QMutexLocker lock(&mutex_);
    return images_.maxCost();
}

qsizetype ThumbnailCache::usedBytes() const {
    QMutexLocker lock(&mutex_);
    return images_.totalCost();
}

} // namespace snapvane::thumbnails
