/*
 * Copies well-formed UTF-8 through and puts a replacement character where a sequence breaks. The
 * lead byte sets the expected length and the range of the second byte; the bytes after it are then
 * checked one at a time.
 */
#include "app/service/utf8_text.h"

namespace snapvane::service {

std::string decodeUtf8Lenient(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    // Only a first guess: one bad byte grows into the three bytes of U+FFFD.
    out.reserve(bytes.size());
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // beyond U+10FFFF
        }
        // Still zero for 0x80 to 0xC1 and 0xF5 to 0xFF, which cannot start a sequence.
        if (length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // Counts the bytes accepted so far, the lead included.
        std::size_t taken = 1;
        bool complete = true;
        for (int k = 1; k < length; ++k) {
            if (i + taken >= bytes.size()) {
                complete = false;
                break;
            }
            const unsigned char b = byteAt(i + taken);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            // The byte that does not fit is not counted, so the outer loop looks at it again as a
            // lead. E2 82 41 gives one U+FFFD and then "A"; ED A0 80 gives three U+FFFD.
            if (b < lo || b > hi) {
                complete = false;
                break;
            }
            ++taken;
        }
        if (complete)
            out.append(bytes.substr(i, taken));
        else
            out += replacement;
        i += taken;
    }
    return out;
}

} // namespace snapvane::service
