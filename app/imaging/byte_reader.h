#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace snapvane::imaging {

// Hands out a photo's bytes chunk by chunk, from a file (streamed through a fixed buffer, so
// the whole file is never held) or from memory. Read errors throw std::system_error.
class ByteReader {
  public:
    static ByteReader fromFile(const std::filesystem::path& path);
    static ByteReader fromMemory(std::span<const std::uint8_t> bytes);

    // The next chunk; empty at the end of the input.
    std::span<const std::uint8_t> next();
    // Makes the following next() return the chunk just handed out once more.
    void pushBack() { repeat_ = true; }

  private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::unique_ptr<std::FILE, FileCloser> file_;
    std::vector<std::uint8_t> buffer_;
    std::span<const std::uint8_t> memory_;
    std::span<const std::uint8_t> last_;
    bool memoryTaken_ = false;
    bool repeat_ = false;
};

} // namespace snapvane::imaging
