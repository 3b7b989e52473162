#pragma once

#include "app/imaging/corrupt_image_error.h"

#include <cstdint>

namespace snapvane::imaging {

// The header declares more pixels than a decoder may take on; the size is kept so that the
// user can be told how far over the limit the picture is.
class ImageTooLargeError : public CorruptImageError {
  public:
    ImageTooLargeError(std::uint64_t width, std::uint64_t height, std::uint64_t limit)
        : CorruptImageError("declared size beyond the pixel limit"), width(width), height(height),
          limit(limit) {}

    std::uint64_t width;
    std::uint64_t height;
    std::uint64_t limit;
};

} // namespace snapvane::imaging
