#include "app/journal/content_digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace snapvane::journal {

struct ContentDigest::State {
    EVP_MD_CTX* context = nullptr;
    ~State() { EVP_MD_CTX_free(context); }
};

namespace {

void start(EVP_MD_CTX* context) {
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

} // namespace

ContentDigest::ContentDigest() : state_(std::make_unique<State>()) {
    state_->context = EVP_MD_CTX_new();
    if (!state_->context)
        throw std::bad_alloc();
    start(state_->context);
}

ContentDigest::~ContentDigest() = default;
ContentDigest::ContentDigest(ContentDigest&&) noexcept = default;
ContentDigest& ContentDigest::operator=(ContentDigest&&) noexcept = default;

void ContentDigest::add(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && EVP_DigestUpdate(state_->context, data, size) != 1)
        throw std::runtime_error("SHA-256 update failed");
}

std::string ContentDigest::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, digest, &length) != 1)
        throw std::runtime_error("SHA-256 final failed");
    start(state_->context);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

std::string ContentDigest::ofBytes(const std::uint8_t* data, std::size_t size) {
    ContentDigest digest;
    digest.add(data, size);
    return digest.hex();
}

std::string ContentDigest::ofFile(const std::filesystem::path& file) {
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (!stream)
        throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
    ContentDigest digest;
    std::vector<std::uint8_t> buffer(1 << 16);
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), stream)) > 0)
        digest.add(buffer.data(), got);
    const bool failed = std::ferror(stream) != 0;
    const int error = errno;
    std::fclose(stream);
    if (failed)
        throw std::system_error(error, std::generic_category(), "cannot read " + file.string());
    return digest.hex();
}

} // namespace snapvane::journal
