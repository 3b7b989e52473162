#include "app/screens/screen_types.h"

#include "app/screens/event_item.h"
#include "app/screens/grid_navigation.h"
#include "app/screens/login_view_model.h"
#include "app/screens/select_event_view_model.h"
#include "app/screens/upload_view_model.h"

#include "app/thumbnails/thumbnail_order.h"
#include "app/thumbnails/thumbnail_placeholder_provider.h"
#include "app/thumbnails/thumbnail_provider.h"

#include <QQmlEngine>

namespace snapvane::screens {

void registerScreenTypes() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<LoginViewModel>("Snapvane", 1, 0, "LoginViewModel");
    qmlRegisterType<SelectEventViewModel>("Snapvane", 1, 0, "SelectEventViewModel");
    qmlRegisterType<UploadViewModel>("Snapvane", 1, 0, "UploadViewModel");
    qmlRegisterSingletonType<GridNavigation>(
        "Snapvane", 1, 0, "GridNavigation",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new GridNavigation; });
    qmlRegisterUncreatableType<EventItem>("Snapvane", 1, 0, "EventItem",
                                          QStringLiteral("made by the event list"));
    qmlRegisterSingletonType<thumbnails::ThumbnailOrder>("Snapvane", 1, 0, "ThumbnailOrder",
                                                         &thumbnails::ThumbnailOrder::create);
}

void addImageProviders(QQmlEngine& engine) {
    if (engine.imageProvider(QStringLiteral("thumbnail")))
        return;
    auto* photos = new thumbnails::ThumbnailProvider;
    engine.addImageProvider(QStringLiteral("thumbnail"), photos);
    engine.addImageProvider(QStringLiteral("thumbnailplaceholder"),
                            new thumbnails::ThumbnailPlaceholderProvider(photos->queueHandle()));
}

} // namespace snapvane::screens
