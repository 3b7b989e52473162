#pragma once

#include <string>

namespace snapvane::devservice {

// Salted PBKDF2-HMAC-SHA256 password hashes, stored as "pbkdf2-sha256$<iterations>$<salt>$<hash>".
class PasswordHash {
  public:
    static constexpr int iterations = 150000;

    static std::string make(const std::string& password);
    static bool verify(const std::string& password, const std::string& stored);
    // Spends the time of one verification so that unknown user names answer as slowly as known
    // ones.
    static void burn(const std::string& password);
};

} // namespace snapvane::devservice
