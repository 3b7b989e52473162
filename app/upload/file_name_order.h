#pragma once

#include <string>
#include <string_view>

namespace snapvane::upload {

// The order in which the Windows file system lists a folder: names compared as UTF-16 after a
// locale-independent simple upper-casing, code unit by code unit; names that upper-case alike
// ("a.jpg", "A.JPG") by their raw bytes. Only letters with a one-to-one upper/lower pair are
// mapped, as in the file system's table: dotless ı, long ſ, micro µ, final ς and title-case
// letters stay as they are, and characters beyond the BMP are not mapped.
class FileNameOrder {
  public:
    // The comparison key of a name given as bytes (UTF-8 expected). A byte that is not part of
    // valid UTF-8 becomes the lone surrogate 0xDC00 + byte, so such names keep a distinct,
    // stable place.
    static std::u16string key(std::string_view name);

    // The upper case of one UTF-16 unit as the key has it (the unit itself when unmapped).
    static char16_t upperUnit(char16_t unit);

    // Whether a comes before b.
    static bool less(std::string_view a, std::string_view b);
};

} // namespace snapvane::upload
