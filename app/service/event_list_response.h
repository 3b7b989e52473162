#pragma once

#include "app/service/event_model.h"
#include "app/service/strict_json.h"

#include <cstdint>
#include <vector>

namespace snapvane::service {

// The envelope of the event list. One event that fails to decode fails the whole list.
struct EventListResponse {
    std::int64_t ToplamKayitSayisi = 0;
    std::vector<EventModel> Veri;

    static EventListResponse fromJson(const Json& json);
};

} // namespace snapvane::service
