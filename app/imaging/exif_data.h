#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace snapvane::imaging {

// What a photo's EXIF contributes: the orientation tag of IFD0 (when present and readable)
// and the raw EXIF blocks exactly as they stood in the file.
struct ExifData {
    std::optional<std::uint16_t> orientation;
    std::vector<std::vector<std::uint8_t>> rawBlocks;
};

} // namespace snapvane::imaging
