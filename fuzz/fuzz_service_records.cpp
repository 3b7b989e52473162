// Answer bodies as the client receives them: lenient UTF-8, optional JSON parsing by content type,
// decodeJsonBody and every record decoder. Whatever decodes must write back and decode to itself.
#include "app/service/event_list_response.h"
#include "app/service/photo_upload_response.h"
#include "app/service/response_body.h"
#include "app/service/service_error.h"
#include "app/service/user_model.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace snapvane::service;

namespace {

bool writable(const DateTime& value) {
    return value.year >= -999999 && value.year <= 999999;
}

template <typename Record> void checkRoundTrip(const Record& record) {
    // Through the text form too, so that the writer's output is valid JSON that parses back.
    const std::string text = record.toJson().dump();
    if (!(Record::fromJson(Json::parse(text)) == record))
        std::abort();
}

template <typename Record> void decodeAs(const Json& object) {
    try {
        const Record record = Record::fromJson(object);
        if constexpr (requires { record.SonGuncellenmeZamani; }) {
            if (!writable(record.SonGuncellenmeZamani))
                return;
        }
        checkRoundTrip(record);
    } catch (const ServiceError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the content type the answer claims.
    static constexpr std::string_view contentTypes[] = {
        "text/plain; charset=utf-8", "application/json; charset=utf-8", "APPLICATION/JSON", ""};
    const std::string_view contentType = contentTypes[data[0] % 4];
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        const Json value = responseBodyValue(body, contentType);
        if (value.is_string())
            (void)value.dump(); // throws on invalid UTF-8, which the decoder must never let through
        const Json object = decodeJsonBody(value);
        decodeAs<UserModel>(object);
        decodeAs<PhotoUploadResponse>(object);
        try {
            const EventListResponse list = EventListResponse::fromJson(object);
            for (const EventModel& event : list.Veri) {
                if (writable(event.EtkinlikBaslangicTarihi) && writable(event.EtkinlikBitisTarihi))
                    checkRoundTrip(event);
            }
        } catch (const ServiceError&) {
        }
    } catch (const ServiceError&) {
    }
    return 0;
}
