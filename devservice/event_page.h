#pragma once

#include <string>

namespace snapvane::devservice {

// The web front end: one page whose script reads the event number from the route in the
// address's fragment and shows the event's title, photo count and photos.
class EventPage {
  public:
    static const std::string& html();
};

} // namespace snapvane::devservice
