#include "photo_listing.h"

#include <algorithm>
#include <cctype>

namespace snapvane::upload {

std::string fileExtension(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    return std::string(dot == std::string_view::npos ? fileName : fileName.substr(dot + 1));
}

bool isPhotoName(std::string_view name) {
    if (name.empty() || name.front() == '.')
        return false;
    std::string extension = fileExtension(name);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "jpg" || extension == "jpeg";
}

std::vector<std::filesystem::path> listPhotos(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> photos;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder)) {
        // status() follows symbolic links; a dangling link is no regular file.
        std::error_code error;
        if (!entry.is_regular_file(error) || error)
            continue;
        if (isPhotoName(entry.path().filename().string()))
            photos.push_back(entry.path());
    }
    return photos;
}

} // namespace snapvane::upload
