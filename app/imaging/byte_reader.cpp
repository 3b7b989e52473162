/*
 * Serves a photo's bytes through next(): file input passes through one reused buffer, while memory
 * input comes back whole as a single chunk. A span from a file is valid only until the next read
 * overwrites buffer_; a span from memory points at the caller's bytes, which must stay alive.
 * pushBack replays last_ without touching the source.
 */
#include "app/imaging/byte_reader.h"

#include <cerrno>
#include <system_error>

namespace snapvane::imaging {

namespace {
constexpr std::size_t chunkSize = 256 * 1024;
}

ByteReader ByteReader::fromFile(const std::filesystem::path& path) {
    ByteReader reader;
#ifdef _WIN32
    reader.file_.reset(_wfopen(path.c_str(), L"rb"));
#else
    reader.file_.reset(std::fopen(path.c_str(), "rb"));
#endif
    if (!reader.file_)
        throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    reader.buffer_.resize(chunkSize);
    return reader;
}

ByteReader ByteReader::fromMemory(std::span<const std::uint8_t> bytes) {
    ByteReader reader;
    reader.memory_ = bytes;
    return reader;
}

std::span<const std::uint8_t> ByteReader::next() {
    if (repeat_) {
        repeat_ = false;
        return last_;
    }
    if (!file_) {
        last_ = memoryTaken_ ? std::span<const std::uint8_t>{} : memory_;
        memoryTaken_ = true;
        return last_;
    }
    // fread may deliver less than asked, so the loop goes on until the buffer is full or the file
    // ends. A 300 KiB file gives chunks of 256 KiB, 44 KiB and then an empty one.
    std::size_t filled = 0;
    while (filled < buffer_.size()) {
        const std::size_t got =
            std::fread(buffer_.data() + filled, 1, buffer_.size() - filled, file_.get());
        filled += got;
        if (got == 0) {
            if (std::ferror(file_.get()))
                throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                        "cannot read photo");
            break;
        }
    }
    last_ = std::span<const std::uint8_t>(buffer_.data(), filled);
    return last_;
}

} // namespace snapvane::imaging
