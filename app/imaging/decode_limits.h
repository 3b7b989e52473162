#pragma once

#include <cstdint>

namespace snapvane::imaging {

// Bounds applied before any pixel buffer is allocated; content beyond them is "no image".
struct DecodeLimits {
    std::uint64_t maxPixels = 200'000'000;
    // Working memory a decoder may ask for (progressive JPEG coefficients, interlaced PNG).
    std::uint64_t maxDecoderMemory = 1'500'000'000;
};

} // namespace snapvane::imaging
