// ISO 8601 date-time texts: every accepted value lies in the calendar and reads back from its own
// written form.
#include "app/service/date_time.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using snapvane::service::DateTime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = DateTime::parseIso8601(text);
    if (!parsed)
        return 0;
    if (parsed->month < 1 || parsed->month > 12 || parsed->day < 1 || parsed->day > 31 ||
        parsed->hour < 0 || parsed->hour > 23 || parsed->minute < 0 || parsed->minute > 59 ||
        parsed->second < 0 || parsed->second > 59 || parsed->microsecond < 0 ||
        parsed->microsecond > 999999)
        std::abort();
    if (parsed->year < -999999 || parsed->year > 999999)
        return 0; // a zone can carry the last six-digit year over; such a value has no text form
    const auto again = DateTime::parseIso8601(parsed->toIso8601());
    if (!again || !(*again == *parsed))
        std::abort();
    return 0;
}
