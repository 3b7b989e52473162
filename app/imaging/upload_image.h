#pragma once

#include <cstdint>
#include <vector>

namespace snapvane::imaging {

// An upright, resized photo ready for encoding: packed 8-bit RGB rows, plus the raw EXIF
// blocks (APP1 payloads starting with "Exif\0\0") that travel with it unchanged.
struct UploadImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3 bytes, rows top to bottom
    std::vector<std::vector<std::uint8_t>> exifBlocks;
};

} // namespace snapvane::imaging
