#include "app/upload/file_name_order.h"

#ifdef SNAPVANE_CASE_MAPPING_QT
#include "app/upload/qt_case_mapping.h"
#else
#include <unicode/uchar.h>
#endif

namespace snapvane::upload {

namespace {

// Length of the UTF-8 sequence at s (1 to 4) and its code point, or 0 when the bytes there are
// not a valid, shortest-form sequence of a scalar value.
int decodeUtf8(std::string_view s, char32_t& c) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    int length = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < std::size_t(length))
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (byte(i) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

#ifdef SNAPVANE_CASE_MAPPING_QT
char16_t upper(char16_t unit) { return qtUpperUnit(unit); }
#else
char16_t upper(char16_t unit) {
    // Surrogate halves are never mapped; neither is a letter whose upper case lowers to another
    // letter (ı → I → i), which is what keeps the Turkish dotless i apart from I.
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return unit;
    const UChar32 mapped = u_toupper(unit);
    if (mapped == unit || mapped > 0xFFFF || u_tolower(mapped) != unit)
        return unit;
    return static_cast<char16_t>(mapped);
}
#endif

} // namespace

char16_t FileNameOrder::upperUnit(char16_t unit) { return upper(unit); }

std::u16string FileNameOrder::key(std::string_view name) {
    std::u16string key;
    key.reserve(name.size());
    while (!name.empty()) {
        char32_t c = 0;
        const int length = decodeUtf8(name, c);
        if (length == 0) {
            key.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(name[0])));
            name.remove_prefix(1);
            continue;
        }
        name.remove_prefix(std::size_t(length));
        if (c >= 0x10000) {
            key.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            key.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            key.push_back(upper(static_cast<char16_t>(c)));
        }
    }
    return key;
}

bool FileNameOrder::less(std::string_view a, std::string_view b) {
    const std::u16string ka = key(a);
    const std::u16string kb = key(b);
    if (ka != kb)
        return ka < kb;
    // char_traits<char> compares as unsigned char, which is byte order.
    return a < b;
}

} // namespace snapvane::upload
