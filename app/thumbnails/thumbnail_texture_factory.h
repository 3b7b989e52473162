#pragma once

#include <QImage>
#include <QQuickTextureFactory>

namespace snapvane::thumbnails {

// Hands a thumbnail to the scene graph in the packed RGB the cache keeps it in. A tile then
// shares its pixels with the cache: the engine's own factory would keep a 32-bit copy per tile
// for as long as the tile lives, while here the widening happens only for the upload.
class ThumbnailTextureFactory final : public QQuickTextureFactory {
    Q_OBJECT
  public:
    explicit ThumbnailTextureFactory(QImage image);

    QSGTexture* createTexture(QQuickWindow* window) const override;
    QSize textureSize() const override { return image_.size(); }
    int textureByteCount() const override { return int(image_.sizeInBytes()); }
    QImage image() const override { return image_; }

  private:
    QImage image_;
};

} // namespace snapvane::thumbnails
