/*
 * Reads and writes ISO 8601 text without the range limits of std::chrono::year. parseIso8601()
 * tries year lengths from long to short, lets parseAfterYear() match the rest with a Cursor, and
 * checks ranges only once the whole text has matched. A time with a zone is then moved to UTC
 * through a count of days and back; one without keeps its fields. toIso8601() writes the fields as
 * they stand.
 */
#include "app/service/date_time.h"

#include <array>
#include <cstdio>

namespace snapvane::service {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil algorithm), in 64 bits
// because six-digit years are beyond std::chrono::year.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, so that the leap day is the last day of its year and needs no
    // special case.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // belongs to era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Zero-based day of the March year. For 14 May the month becomes 2, (153 * 2 + 2) / 5 is 61,
    // the days of March and April, and the result is 74.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365; otherwise the last days of the era would
    // land in a later year.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

bool isLeapYear(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(std::int64_t y, int m) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1..12, as it indexes the table.
    return m == 2 && isLeapYear(y) ? 29 : days[static_cast<std::size_t>(m - 1)];
}

// A cursor over the text; every reader either consumes what it matched or leaves pos unchanged.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool atEnd() const { return pos == text.size(); }
    bool peek(char c) const { return pos < text.size() && text[pos] == c; }
    bool take(char c) {
        if (!peek(c))
            return false;
        ++pos;
        return true;
    }
    bool takeTwoDigits(int& out) {
        if (pos + 2 > text.size() || !isDigit(text[pos]) || !isDigit(text[pos + 1]))
            return false;
        out = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
        pos += 2;
        return true;
    }
};

struct Fields {
    int month = 0, day = 0, hour = 0, minute = 0, second = 0, microsecond = 0;
    bool hasZone = false;
    int zoneSign = 1, zoneHour = 0, zoneMinute = 0;
};

// The zone is optional, and so are its minutes. Whatever does not match is given back, even the
// leading space, so the caller's atEnd() test rejects text such as "10:00 " or "+03:".
bool parseZone(Cursor& c, Fields& f) {
    const std::size_t start = c.pos;
    c.take(' ');
    if (c.take('Z') || c.take('z')) {
        f.hasZone = true;
        return true;
    }
    if (c.peek('+') || c.peek('-')) {
        f.zoneSign = c.text[c.pos] == '-' ? -1 : 1;
        ++c.pos;
        if (!c.takeTwoDigits(f.zoneHour)) {
            c.pos = start;
            return false;
        }
        const std::size_t beforeMinutes = c.pos;
        c.take(':');
        if (!c.takeTwoDigits(f.zoneMinute)) {
            c.pos = beforeMinutes;
            f.zoneMinute = 0;
        }
        f.hasZone = true;
        return true;
    }
    c.pos = start;
    return false;
}

// Everything after the year; true only when the whole rest of the text matched.
bool parseAfterYear(Cursor c, Fields& f) {
    c.take('-');
    if (!c.takeTwoDigits(f.month))
        return false;
    c.take('-');
    if (!c.takeTwoDigits(f.day))
        return false;
    // A date alone is complete, but a zone needs at least an hour before it: "2022-05-14Z" fails
    // at the next test.
    if (c.atEnd())
        return true;
    if (!c.take('T') && !c.take(' '))
        return false;
    if (!c.takeTwoDigits(f.hour))
        return false;
    // Optional ":"-separated minutes, then seconds, then fraction; a separator that is not
    // followed by its digits belongs to nothing and fails the match below.
    std::size_t mark = c.pos;
    c.take(':');
    if (c.takeTwoDigits(f.minute)) {
        mark = c.pos;
        c.take(':');
        if (c.takeTwoDigits(f.second)) {
            if (c.peek('.') || c.peek(',')) {
                const std::size_t beforeFraction = c.pos++;
                std::size_t digits = 0;
                int value = 0;
                while (!c.atEnd() && isDigit(c.text[c.pos])) {
                    // Microsecond resolution; further digits are read and dropped.
                    if (digits < 6)
                        value = value * 10 + (c.text[c.pos] - '0');
                    ++digits;
                    ++c.pos;
                }
                if (digits == 0) {
                    c.pos = beforeFraction;
                } else {
                    // Scales short fractions up to microseconds: ".5" reads as 5 and becomes
                    // 500000. Longer ones are cut, not rounded, so ".1234567" gives 123456.
                    for (std::size_t i = digits; i < 6; ++i)
                        value *= 10;
                    f.microsecond = value;
                }
            }
        } else {
            c.pos = mark;
        }
    } else {
        c.pos = mark;
    }
    parseZone(c, f);
    return c.atEnd();
}

} // namespace

std::optional<DateTime> DateTime::parseIso8601(std::string_view text) {
    Cursor c{text};
    int sign = 1;
    if (c.peek('+') || c.peek('-')) {
        sign = text[0] == '-' ? -1 : 1;
        ++c.pos;
    }
    std::size_t available = 0;
    while (c.pos + available < text.size() && available < 6 && isDigit(text[c.pos + available]))
        ++available;
    // The year takes as many digits as it can while the rest still matches, like a greedy
    // pattern that backs off ("20220514" is 2022-05-14, "+0020220514" is year 2022 too).
    for (std::size_t yearDigits = available; yearDigits >= 4; --yearDigits) {
        // Fields and cursor are new for each attempt, so a failed one leaves nothing behind. For
        // "20220514", six year digits leave "14" and five leave "514", both without a full day;
        // four leave "0514", which matches.
        Fields f;
        Cursor rest{text, c.pos + yearDigits};
        if (!parseAfterYear(rest, f))
            continue;
        std::int64_t year = 0;
        for (std::size_t i = 0; i < yearDigits; ++i)
            year = year * 10 + (text[c.pos + i] - '0');
        year *= sign;
        // The month is tested before daysInMonth() uses it. A value out of range ends the parse
        // instead of trying a shorter year.
        if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(year, f.month) ||
            f.hour > 23 || f.minute > 59 || f.second > 59 || f.zoneHour > 23 || f.zoneMinute > 59)
            return std::nullopt;
        DateTime result{year, f.month, f.day, f.hour, f.minute, f.second, f.microsecond, false};
        if (f.hasZone) {
            const std::int64_t offsetMinutes = f.zoneSign * (f.zoneHour * 60 + f.zoneMinute);
            std::int64_t minutes =
                daysFromCivil(year, f.month, f.day) * 1440 + f.hour * 60 + f.minute - offsetMinutes;
            // Rounds down for times before 1970. "1970-01-01T01:30+03:00" is minute -90, which
            // gives day -1 and minute 1350, so 22:30 on 31 December 1969. Seconds are unaffected,
            // as offsets are whole minutes.
            std::int64_t days = minutes >= 0 ? minutes / 1440 : (minutes - 1439) / 1440;
            const std::int64_t minuteOfDay = minutes - days * 1440;
            civilFromDays(days, result.year, result.month, result.day);
            result.hour = static_cast<int>(minuteOfDay / 60);
            result.minute = static_cast<int>(minuteOfDay % 60);
            result.isUtc = true;
        }
        return result;
    }
    return std::nullopt;
}

std::string DateTime::toIso8601() const {
    char buffer[64];
    // The width of 7 includes the sign: -5 becomes "-000005".
    const char* yearFormat = (year >= 0 && year <= 9999) ? "%04lld" : "%+07lld";
    int n = std::snprintf(buffer, sizeof buffer, yearFormat, static_cast<long long>(year));
    std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n),
                  "-%02d-%02dT%02d:%02d:%02d.%06d%s", month, day, hour, minute, second, microsecond,
                  isUtc ? "Z" : "");
    return buffer;
}

} // namespace snapvane::service
