/*
 * Draws bytes from OpenSSL and can spell them as lowercase hex; a generator failure becomes an
 * exception, so callers never receive the zero-filled buffer as if it were random.
 */
#include "secure_random.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace snapvane::devservice {

std::string SecureRandom::bytes(std::size_t count) {
    std::string out(count, '\0');
    if (count > 0 &&
        RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("the random generator failed");
    return out;
}

std::string SecureRandom::hex(std::size_t byteCount) {
    return toHex(bytes(byteCount));
}

std::string SecureRandom::toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Two digits per byte, leading zero kept: 0x05 gives "05", 0xAF gives "af".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0f]);
    }
    return out;
}

} // namespace snapvane::devservice
