/*
 * Creates the texture from the held image on request, allowing the scene graph to place it in a
 * shared atlas.
 */
#include "app/thumbnails/thumbnail_texture_factory.h"

#include <QQuickWindow>

namespace snapvane::thumbnails {

ThumbnailTextureFactory::ThumbnailTextureFactory(QImage image) : image_(std::move(image)) {}

QSGTexture* ThumbnailTextureFactory::createTexture(QQuickWindow* window) const {
    return window->createTextureFromImage(image_, QQuickWindow::TextureCanUseAtlas);
}

} // namespace snapvane::thumbnails
