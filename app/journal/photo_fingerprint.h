#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace snapvane::journal {

// What identifies a photo file without reading it: its name, size and modification time. Two
// files with the same fingerprint are taken for the same photo until their bytes are compared.
struct PhotoFingerprint {
    std::string name;            // file name, UTF-8
    std::int64_t size = 0;       // bytes
    std::int64_t modifiedNs = 0; // modification time, nanoseconds since 1970 (UTC)

    // Reads the file's metadata (symbolic links followed); throws
    // std::filesystem::filesystem_error.
    static PhotoFingerprint of(const std::filesystem::path& file);

    bool operator==(const PhotoFingerprint&) const = default;
};

} // namespace snapvane::journal
