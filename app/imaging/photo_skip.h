#pragma once

#include <cstdint>

namespace snapvane::imaging {

// Why a listed file is passed over instead of uploaded.
struct PhotoSkip {
    enum class Reason { notAPhoto, damaged, tooLarge };
    Reason reason = Reason::notAPhoto;
    // For tooLarge: the declared size and the pixel limit it exceeds.
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t pixelLimit = 0;
};

} // namespace snapvane::imaging
