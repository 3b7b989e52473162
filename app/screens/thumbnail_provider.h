#pragma once

#include <QQuickImageProvider>

namespace snapvane::screens {

// "image://thumbnail/<percent-encoded path>": the photo upright, at most 200 pixels wide and never
// larger than the file itself. Images that ask asynchronously are read on Qt's loader thread.
class ThumbnailProvider final : public QQuickImageProvider {
  public:
    static constexpr int maximumWidth = 200;

    ThumbnailProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace snapvane::screens
