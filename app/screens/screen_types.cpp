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

// Made by the QML type registrar for the module.
void qml_register_types_Snapvane();

namespace snapvane::screens {

void registerScreenTypes() {
    // The registrar's function for the "Snapvane" module: called by name so that the static
    // library's registration is linked in (no plugin loads it).
    static const bool registered = [] {
        qml_register_types_Snapvane();
        return true;
    }();
    Q_UNUSED(registered);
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
