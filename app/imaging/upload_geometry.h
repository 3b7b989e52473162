#pragma once

#include "app/imaging/image_orientation.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace snapvane::imaging {

// Sizes involved in preparing one photo, all decided before a pixel is decoded.
struct UploadGeometry {
    static constexpr int targetLength = 2000;

    int storedWidth = 0;
    int storedHeight = 0;
    // The pixel transform applied: 1 (none) to 8, EXIF meaning; unknown tag values give 1.
    int transform = 1;
    int uprightWidth = 0;
    int uprightHeight = 0;
    ImageOrientation orientation = ImageOrientation::portrait;
    int width = 0;
    int height = 0;

    // True when the transform swaps the axes (values 5 to 8).
    bool transposes() const { return transform >= 5; }
    bool resamples() const { return width != uprightWidth || height != uprightHeight; }

    // target stands in for targetLength where tests and fuzzing want small pictures.
    static UploadGeometry compute(int storedWidth, int storedHeight,
                                  std::optional<std::uint16_t> orientationTag,
                                  int target = targetLength);
};

// One destination pixel's span of source pixels along an axis: [begin, end).
struct AxisSpan {
    int begin = 0;
    int end = 0;
};

// The area-averaging spans of every destination index along an axis of sourceLength pixels
// resampled to targetLength: begin = trunc((source / target) * i), end likewise for i + 1, and
// one pixel when the two meet.
std::vector<AxisSpan> areaSpans(int sourceLength, int targetLength);

} // namespace snapvane::imaging
