#pragma once

#include <cstddef>
#include <string>

namespace snapvane::devservice {

// Randomness from the system's cryptographic generator (OpenSSL RAND_bytes).
class SecureRandom {
  public:
    static std::string bytes(std::size_t count);
    static std::string hex(std::size_t byteCount);
    static std::string toHex(const std::string& bytes);
};

} // namespace snapvane::devservice
