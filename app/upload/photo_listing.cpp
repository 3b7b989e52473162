/*
 * Lists the JPEG files directly inside a folder, in FileNameOrder's order. listPhotos filters
 * entries by type and name, sorts them by a stored key and returns the paths alone; a folder that
 * cannot be opened throws.
 */
#include "app/upload/photo_listing.h"

#include "app/upload/file_name_order.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace snapvane::upload {

// Takes what follows the last dot: "a.b.JPG" gives "JPG", "a." gives an empty string, and a name
// without a dot comes back whole.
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
    struct Listed {
        std::u16string key;
        std::string name;
        std::filesystem::path path;
    };
    std::vector<Listed> listed;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder)) {
        // status() follows symbolic links; a dangling link is no regular file.
        std::error_code error;
        // An entry whose status cannot be read is skipped, so one bad file does not end the
        // listing.
        if (!entry.is_regular_file(error) || error)
            continue;
        std::string name = entry.path().filename().string();
        if (!isPhotoName(name))
            continue;
        // Computed once per file, as the sort compares each name many times.
        std::u16string key = FileNameOrder::key(name);
        listed.push_back({std::move(key), std::move(name), entry.path()});
    }
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    std::vector<std::filesystem::path> photos;
    photos.reserve(listed.size());
    for (Listed& photo : listed)
        photos.push_back(std::move(photo.path));
    return photos;
}

} // namespace snapvane::upload
