#pragma once

#include "app/imaging/byte_reader.h"
#include "app/imaging/photo_decoder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace snapvane::imaging {

// A photo's small display copy: packed 8-bit RGB rows, upright.
struct ThumbnailPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3 bytes, rows top to bottom
};

// The photo upright (EXIF orientation applied) and area-averaged to at most maxWidth pixels
// wide, never larger than the file itself. JPEGs are decoded at the smallest DCT-scaled size
// that still reaches the width. Nothing is returned for content that is no photo, corrupt,
// truncated or beyond the decode limits; read errors throw std::system_error.
std::optional<ThumbnailPixels> decodeThumbnail(const std::filesystem::path& photo, int maxWidth);
std::optional<ThumbnailPixels> decodeThumbnail(ByteReader& reader, int maxWidth);

// The rest of an opened decoder's rows, turned by orientationTag and area-averaged to at most
// maxWidth pixels wide. Throws CorruptImageError on broken data.
ThumbnailPixels decodeUpright(PhotoDecoder& decoder, std::optional<std::uint16_t> orientationTag,
                              int maxWidth);

} // namespace snapvane::imaging
