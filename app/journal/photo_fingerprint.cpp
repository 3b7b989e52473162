/*
 * Fills a fingerprint from the path and file system metadata alone.
 */
#include "app/journal/photo_fingerprint.h"

#include <chrono>

namespace snapvane::journal {

PhotoFingerprint PhotoFingerprint::of(const std::filesystem::path& file) {
    PhotoFingerprint fingerprint;
    const auto name = file.filename().u8string();
    // u8string yields char8_t in C++20, so the bytes are copied over.
    fingerprint.name.assign(name.begin(), name.end());
    fingerprint.size = static_cast<std::int64_t>(std::filesystem::file_size(file));
    // file_clock's epoch varies by platform; system time counts from 1970.
    const auto modified = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(file));
    fingerprint.modifiedNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    return fingerprint;
}

} // namespace snapvane::journal
