#pragma once

#include "app/imaging/exif_data.h"

#include <cstdint>
#include <optional>
#include <span>

namespace snapvane::imaging {

// True when an APP1 payload is an EXIF block ("Exif\0\0" followed by a TIFF structure).
bool isExifBlock(std::span<const std::uint8_t> app1Payload);

// Reads the orientation tag (0x0112, SHORT) from IFD0 of an EXIF block, in either byte order.
// Every offset is checked against the block; anything malformed yields no value.
std::optional<std::uint16_t> readExifOrientation(std::span<const std::uint8_t> app1Payload);

// The camera's own small JPEG preview that IFD1 points to (JPEGInterchangeFormat and its
// length), as a part of the block. Offsets and lengths are trusted only inside the block, and the
// bytes must at least start like a JPEG; anything else yields no value.
std::optional<std::span<const std::uint8_t>>
findExifThumbnail(std::span<const std::uint8_t> app1Payload);

// Collects the EXIF blocks of a sequence of APP1 payloads; the orientation comes from the first.
ExifData collectExif(const std::vector<std::span<const std::uint8_t>>& app1Payloads);

} // namespace snapvane::imaging
