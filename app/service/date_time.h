#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace snapvane::service {

// A calendar date and time as decoded from the service: either a wall-clock time of the machine's
// own zone (text without zone) or a UTC time (text with a zone, already converted).
struct DateTime {
    std::int64_t year = 1970; // proleptic Gregorian; may be negative
    int month = 1;            // 1..12
    int day = 1;              // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    bool isUtc = false;

    bool operator==(const DateTime&) const = default;

    // Accepts: [+-]YYYY[YY] [-] MM [-] DD, then optionally ("T" | " ") hh [[:] mm [[:] ss
    // [("."|",") fraction]]] and then optionally [" "] ("Z" | "z" | ("+"|"-") hh [[:] mm]). Returns
    // nothing for any other text or for values outside the calendar (month 13, 31 April, hour 24,
    // ...).
    static std::optional<DateTime> parseIso8601(std::string_view text);

    // "YYYY-MM-DDThh:mm:ss.ffffff" with a trailing "Z" for UTC values; years outside 0..9999 are
    // written with a sign and six digits so that parseIso8601 reads them back.
    std::string toIso8601() const;
};

} // namespace snapvane::service
