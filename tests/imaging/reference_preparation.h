#pragma once

#include "imaging_fixtures.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace snapvane::imaging::testing {

// The preparation rules written out the plain way: the whole photo decoded into RGBA, an
// upright copy made by literally turning and mirroring, the target size from the stated
// classification, and area averaging over the upright copy with integer sums. Slow and
// obviously right; the optimised pipeline must match it bit for bit.
struct ReferencePhoto {
    Pixels rgba; // 4 channels, alpha 255
    std::optional<std::uint16_t> orientation;
    std::vector<std::vector<std::uint8_t>> exifBlocks;
};

std::optional<ReferencePhoto> referenceDecode(const std::vector<std::uint8_t>& file);
// Builds the reference photo from known pixels (RGB or RGBA), skipping the codec.
ReferencePhoto referenceFromPixels(const Pixels& pixels, std::optional<std::uint16_t> orientation);

Pixels referenceUpright(const Pixels& image, std::optional<std::uint16_t> orientation);
void referenceTargetSize(int storedWidth, int storedHeight, int uprightWidth, int uprightHeight,
                         int& width, int& height);
Pixels referenceAreaAverage(const Pixels& upright, int width, int height);

// The whole rule: upright, sized, and the EXIF blocks that stay with it.
struct ReferenceResult {
    Pixels rgba;
    std::vector<std::vector<std::uint8_t>> exifBlocks;
};
ReferenceResult referenceResize(const ReferencePhoto& photo);

} // namespace snapvane::imaging::testing
