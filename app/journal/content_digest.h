#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace snapvane::journal {

// SHA-256 over bytes fed in pieces, as lower-case hex. Used to tell whether a file that looks like
// an uploaded photo (same name, size and time) still holds the same bytes.
class ContentDigest {
  public:
    ContentDigest();
    ~ContentDigest();
    ContentDigest(ContentDigest&&) noexcept;
    ContentDigest& operator=(ContentDigest&&) noexcept;

    void add(const std::uint8_t* data, std::size_t size);
    // The digest of everything added; the object starts over afterwards.
    std::string hex();

    static std::string ofBytes(const std::uint8_t* data, std::size_t size);
    // Reads the whole file; throws std::system_error when it cannot be read.
    static std::string ofFile(const std::filesystem::path& file);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace snapvane::journal
