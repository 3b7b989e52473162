#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace snapvane::watch {

// Names that camera and copy tools give a file while they are still writing it, and hidden
// files: such an entry waits until it is renamed to its final name.
bool isTemporaryName(std::string_view name);

// Whether a new entry of a watched folder may become an arrived photo: a photo name by the
// listing rules that is no temporary name.
bool isArrivalName(std::string_view name);

// What tells one state of a file from the next while it is being written.
struct FileSignature {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};

    bool operator==(const FileSignature&) const = default;
};

// The signature of a regular file (symbolic links followed); nothing when it is gone or is no
// regular file.
std::optional<FileSignature> readSignature(const std::filesystem::path& file);

struct FolderEntry {
    std::filesystem::path path;
    FileSignature signature;
};

// The regular files directly inside folder whose names pass isArrivalName, with their
// signatures. Throws std::filesystem::filesystem_error when the folder cannot be enumerated;
// an entry that vanishes while being read is left out.
std::vector<FolderEntry> scanArrivalCandidates(const std::filesystem::path& folder);

// True when the file holds a photo that decodes to its end; false for content that is no photo
// or is broken or cut short. Rows are decoded into one small buffer and dropped, so a large
// photo costs time, not memory. Read errors (the file vanished) throw std::system_error.
bool decodesCompletely(const std::filesystem::path& file);

} // namespace snapvane::watch
