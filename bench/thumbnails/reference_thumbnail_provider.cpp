#include "reference_thumbnail_provider.h"

#include <QImageReader>
#include <QUrl>

ReferenceThumbnailProvider::ReferenceThumbnailProvider()
    : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ReferenceThumbnailProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    // The grid now puts the tile's index before the path; the old provider never saw one.
    const QString path = id.mid(id.indexOf(QLatin1Char('/')) + 1);
    QImageReader reader(QUrl::fromPercentEncoding(path.toUtf8()));
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid()) {
        // The width limit applies to the upright picture; the reader scales the stored one.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const int uprightWidth = turned ? stored.height() : stored.width();
        if (uprightWidth > maximumWidth) {
            const double factor = double(maximumWidth) / uprightWidth;
            reader.setScaledSize(QSize(qMax(1, qRound(stored.width() * factor)),
                                       qMax(1, qRound(stored.height() * factor))));
        }
    }
    const QImage image = reader.read();
    if (size)
        *size = image.size();
    return image;
}
