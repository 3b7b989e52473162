#pragma once

#include <QQuickImageProvider>

// The thumbnail provider the app had before the asynchronous queue: each request read whole on
// Qt's one image-loading thread with QImageReader. Kept only as the benchmark's reference.
class ReferenceThumbnailProvider final : public QQuickImageProvider {
  public:
    static constexpr int maximumWidth = 200;

    ReferenceThumbnailProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
