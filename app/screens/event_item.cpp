/*
 * Stores a share of the event record and passes the parent on to QObject.
 */
#include "app/screens/event_item.h"

namespace snapvane::screens {

EventItem::EventItem(std::shared_ptr<const service::EventModel> event, QObject* parent)
    : QObject(parent), event_(std::move(event)) {}

} // namespace snapvane::screens
