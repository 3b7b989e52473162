/*
 * Computes SHA-256 through the platform's library, CNG on Windows and OpenSSL elsewhere, behind a
 * State with the same start, update and finish on both. The constructor starts a hash, add feeds
 * it, and hex finishes it and starts the next, so the object is ready for more data. The static
 * helpers run one digest from start to end. Failed hash calls become exceptions.
 */
#include "app/journal/content_digest.h"

#ifdef _WIN32
#include <windows.h>

#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace snapvane::journal {

namespace {
constexpr std::size_t sha256Size = 32;
} // namespace

#ifdef _WIN32
// Windows' own SHA-256 (CNG): no OpenSSL to ship.
struct ContentDigest::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The hash goes before the provider it was created from. The null checks cover a constructor
    // that threw halfway.
    ~State() {
        if (hash)
            BCryptDestroyHash(hash);
        if (algorithm)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
    void start() {
        // With no buffer passed, CNG allocates the hash object itself. Negative status values mean
        // failure.
        if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) < 0)
            throw std::runtime_error("SHA-256 is not available");
    }
    void update(const std::uint8_t* data, std::size_t size) {
        if (BCryptHashData(hash, const_cast<PUCHAR>(data), ULONG(size), 0) < 0)
            throw std::runtime_error("SHA-256 update failed");
    }
    std::array<std::uint8_t, sha256Size> finish() {
        std::array<std::uint8_t, sha256Size> digest{};
        const bool done = BCryptFinishHash(hash, digest.data(), ULONG(digest.size()), 0) >= 0;
        // A finished CNG hash made this way takes no more data, so it is destroyed on success and
        // failure alike. Clearing the handle before the throw keeps the destructor from destroying
        // it twice.
        BCryptDestroyHash(hash);
        hash = nullptr;
        if (!done)
            throw std::runtime_error("SHA-256 final failed");
        return digest;
    }
};

ContentDigest::ContentDigest() : state_(std::make_unique<State>()) {
    if (BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0)
        throw std::runtime_error("SHA-256 is not available");
    state_->start();
}

static std::FILE* openForReading(const std::filesystem::path& file) { return _wfopen(file.c_str(), L"rb"); }
#else
struct ContentDigest::State {
    EVP_MD_CTX* context = nullptr;
    ~State() { EVP_MD_CTX_free(context); }
    // Initialising again resets the same context, so one allocation serves every digest of this
    // object.
    void start() {
        if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
    }
    void update(const std::uint8_t* data, std::size_t size) {
        if (EVP_DigestUpdate(context, data, size) != 1)
            throw std::runtime_error("SHA-256 update failed");
    }
    std::array<std::uint8_t, sha256Size> finish() {
        std::array<std::uint8_t, sha256Size> digest{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1 || length != sha256Size)
            throw std::runtime_error("SHA-256 final failed");
        return digest;
    }
};

ContentDigest::ContentDigest() : state_(std::make_unique<State>()) {
    state_->context = EVP_MD_CTX_new();
    if (!state_->context)
        throw std::bad_alloc();
    state_->start();
}

static std::FILE* openForReading(const std::filesystem::path& file) { return std::fopen(file.c_str(), "rb"); }
#endif

// Defaulted here because unique_ptr needs the complete State to delete it. A moved-from object has
// no State and must be assigned to before add or hex is used again.
ContentDigest::~ContentDigest() = default;
ContentDigest::ContentDigest(ContentDigest&&) noexcept = default;
ContentDigest& ContentDigest::operator=(ContentDigest&&) noexcept = default;

void ContentDigest::add(const std::uint8_t* data, std::size_t size) {
    // An empty piece does not change the digest, and data may then be null.
    if (size > 0)
        state_->update(data, size);
}

std::string ContentDigest::hex() {
    const auto digest = state_->finish();
    state_->start();
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        // High half first: 0xA7 becomes "a7", and 32 bytes become 64 characters.
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string ContentDigest::ofBytes(const std::uint8_t* data, std::size_t size) {
    ContentDigest digest;
    digest.add(data, size);
    return digest.hex();
}

std::string ContentDigest::ofFile(const std::filesystem::path& file) {
    std::FILE* stream = openForReading(file);
    if (!stream)
        throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
    ContentDigest digest;
    std::vector<std::uint8_t> buffer(1 << 16);
    std::size_t got = 0;
    // fread returns 0 both at the end and on an error, so ferror decides afterwards whether the
    // digest covers the whole file.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), stream)) > 0)
        digest.add(buffer.data(), got);
    const bool failed = std::ferror(stream) != 0;
    // Saved first, because fclose may change errno.
    const int error = errno;
    std::fclose(stream);
    if (failed)
        throw std::system_error(error, std::generic_category(), "cannot read " + file.string());
    return digest.hex();
}

} // namespace snapvane::journal
