#pragma once

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QString>

namespace snapvane::thumbnails {

// Decoded thumbnails by key, least recently used dropped first once their bytes pass the budget,
// so scrolling back shows them at once while memory stays bounded however long the folder is.
// Safe to use from any thread.
class ThumbnailCache {
  public:
    explicit ThumbnailCache(qsizetype budgetBytes);

    // The photo's key: its path with the size and time of change it had when looked at, so a
    // file replaced under the same name is decoded again.
    static QString keyFor(const QString& path);

    QImage find(const QString& key);
    // Whether key is cached, without counting as a use of it.
    bool contains(const QString& key) const;
    void insert(const QString& key, const QImage& image);

    qsizetype budgetBytes() const;
    qsizetype usedBytes() const;

  private:
    mutable QMutex mutex_;
    QCache<QString, QImage> images_;
};

} // namespace snapvane::thumbnails
