#include "screen_types.h"

#include "event_item.h"
#include "grid_navigation.h"
#include "login_view_model.h"
#include "select_event_view_model.h"
#include "upload_view_model.h"

#include "thumbnail_order.h"
#include "thumbnail_placeholder_provider.h"
#include "thumbnail_provider.h"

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
    qmlRegisterSingletonType<ThumbnailOrder>("Snapvane", 1, 0, "ThumbnailOrder",
                                             &ThumbnailOrder::create);
}

void addImageProviders(QQmlEngine& engine) {
    if (engine.imageProvider(QStringLiteral("thumbnail")))
        return;
    auto* photos = new ThumbnailProvider;
    engine.addImageProvider(QStringLiteral("thumbnail"), photos);
    engine.addImageProvider(QStringLiteral("thumbnailplaceholder"),
                            new ThumbnailPlaceholderProvider(photos->queueHandle()));
}

} // namespace snapvane::screens
