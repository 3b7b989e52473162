/*
 * Decodes the event list: the total first, then the elements of "Veri" in their order. The total
 * is not compared with the number of elements.
 */
#include "app/service/event_list_response.h"

#include "app/service/type_error.h"

namespace snapvane::service {

using namespace strict_json;

namespace {
constexpr std::string_view record = "EventListResponse";
}

EventListResponse EventListResponse::fromJson(const Json& json) {
    const Json& o = requireObject(json, record);
    EventListResponse response;
    response.ToplamKayitSayisi = requiredInteger(o, record, "ToplamKayitSayisi");
    const auto list = o.find("Veri");
    // The test for a missing member comes first, as end() must not be dereferenced. An empty array
    // passes and gives an empty list.
    if (list == o.end() || !list->is_array())
        throw TypeError(std::string(record) + ": \"Veri\" must be an array, got " +
                        (list == o.end() ? std::string("nothing (missing)") : list->type_name()));
    response.Veri.reserve(list->size());
    for (const Json& element : *list)
        response.Veri.push_back(EventModel::fromJson(element));
    return response;
}

} // namespace snapvane::service
