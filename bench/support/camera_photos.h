#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace snapvane::benchsupport {

// Every photo carries a camera's EXIF preview (160 pixels wide, the photo's proportions).
// COUNT camera-like JPEGs (quality 85, 12 to 24 MP in camera proportions, one in five upright)
// named IMG_0001.jpg and on in folder, generated once and kept; other files there are removed
// so that only these are listed. progress hears of each photo being generated.
std::vector<std::filesystem::path>
ensureCameraPhotos(const std::filesystem::path& folder, int count,
                   const std::function<void(const std::string&)>& progress);

// COUNT photos of 24 MP (6000 x 4000) named DSC_0001.jpg and on, every other one stored turned
// (orientation 6, the others orientation 1), generated once and kept.
std::vector<std::filesystem::path>
ensureTurnedCameraPhotos(const std::filesystem::path& folder, int count,
                         const std::function<void(const std::string&)>& progress);

// Packed RGB rows as a baseline JPEG of `quality` with libjpeg-turbo's default settings, and
// `app1` (when not empty) as an APP1 segment ahead of the pixels. Written as path.part and renamed
// into place, so a photo that exists is whole; false when it cannot be written.
bool writeJpeg(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgb, int width,
               int height, int quality, const std::vector<std::uint8_t>& app1 = {});

} // namespace snapvane::benchsupport
