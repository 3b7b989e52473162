#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace snapvane::upload {

// Whether a directory entry's name is listed as a photo: not hidden, and its extension (the part
// after the last ".", or the whole name without one) is jpg or jpeg in any letter case.
bool isPhotoName(std::string_view name);

// The photos directly inside folder, in FileNameOrder: regular files (symbolic links followed)
// whose name passes isPhotoName. Names only; no file is opened. Throws
// std::filesystem::filesystem_error when the folder cannot be enumerated.
std::vector<std::filesystem::path> listPhotos(const std::filesystem::path& folder);

// The part of a photo's file name after its last "." (the whole name when there is none).
std::string fileExtension(std::string_view fileName);

} // namespace snapvane::upload
