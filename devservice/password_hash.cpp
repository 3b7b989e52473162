/*
 * Makes and checks salted password hashes that carry their own parameters in one text value. make
 * draws a new salt and writes scheme, rounds, salt and hash; verify splits that text, repeats the
 * derivation with the stored rounds and salt, and compares the results.
 */
#include "password_hash.h"

#include "secure_random.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

namespace snapvane::devservice {

namespace {

std::string derive(const std::string& password, const std::string& salt, int rounds) {
    std::string out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), rounds, EVP_sha256(),
                          static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find(separator, start);
        // At the last part end is npos and substr stops at the end of the text. Empty parts are
        // kept, so "a$$b" gives three.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

std::string PasswordHash::make(const std::string& password) {
    const std::string salt = SecureRandom::bytes(16);
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + SecureRandom::toHex(salt) + "$" +
           SecureRandom::toHex(derive(password, salt, iterations));
}

bool PasswordHash::verify(const std::string& password, const std::string& stored) {
    const auto parts = split(stored, '$');
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256")
        return false;
    int rounds = 0;
    try {
        // Using the stored rounds keeps older hashes verifiable after the iterations constant
        // changes.
        rounds = std::stoi(parts[1]);
    } catch (...) {
        return false;
    }
    if (rounds < 1 || parts[2].size() % 2 != 0)
        return false;
    std::string salt;
    for (std::size_t i = 0; i < parts[2].size(); i += 2)
        salt.push_back(static_cast<char>(std::stoi(parts[2].substr(i, 2), nullptr, 16)));
    const std::string expected = parts[3];
    const std::string actual = SecureRandom::toHex(derive(password, salt, rounds));
    // CRYPTO_memcmp needs equal lengths, hence the size test first; its running time does not
    // reveal where the first difference lies.
    return actual.size() == expected.size() &&
           CRYPTO_memcmp(actual.data(), expected.data(), actual.size()) == 0;
}

void PasswordHash::burn(const std::string& password) {
    // Uses the same iteration count and salt length as make, so its cost follows when that
    // constant changes.
    derive(password, std::string(16, '\0'), iterations);
}

} // namespace snapvane::devservice
