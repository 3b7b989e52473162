#pragma once

#include "app/imaging/thumbnail_decoding.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace snapvane::imaging {

// What a JPEG's header says before its first scan: the stored size from the frame header and
// the first EXIF block, if any (a part of the given bytes).
struct JpegHead {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> exif;
};

// Walks the marker segments from the start of a JPEG up to its frame header without decoding
// anything. No value when the bytes are no JPEG, are malformed, or end before the frame header.
std::optional<JpegHead> readJpegHead(std::span<const std::uint8_t> head);

// The camera's own preview from the EXIF block of a JPEG's head, upright by the photo's
// orientation and at most maxWidth wide, to stand in for the photo until it is decoded. Only
// a preview of the photo's own proportions qualifies (a letterboxed one would show bars), so
// a photo without a fitting, intact preview gives no value. Never throws for bad content.
std::optional<ThumbnailPixels> decodeExifThumbnail(std::span<const std::uint8_t> head,
                                                   int maxWidth);
// The same from the first bytes of a file; read errors throw std::system_error.
std::optional<ThumbnailPixels> decodeExifThumbnail(const std::filesystem::path& photo,
                                                   int maxWidth);

} // namespace snapvane::imaging
