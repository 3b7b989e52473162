/*
 * Works out the numbers for turning and resizing a photo without touching pixels. compute settles
 * the transform first, because the upright sides depend on it, and derives the output size from
 * those sides. areaSpans then maps target positions along one axis to source pixels.
 */
#include "app/imaging/upload_geometry.h"

#include <algorithm>

namespace snapvane::imaging {

UploadGeometry UploadGeometry::compute(int storedWidth, int storedHeight,
                                       std::optional<std::uint16_t> orientationTag, int target) {
    UploadGeometry g;
    g.storedWidth = storedWidth;
    g.storedHeight = storedHeight;
    if (orientationTag && *orientationTag >= 2 && *orientationTag <= 8)
        g.transform = *orientationTag;
    g.uprightWidth = g.transposes() ? storedHeight : storedWidth;
    g.uprightHeight = g.transposes() ? storedWidth : storedHeight;
    // Classified by the stored size, before turning: that is the rule the service expects.
    g.orientation =
        storedWidth < storedHeight ? ImageOrientation::landscape : ImageOrientation::portrait;
    const double w = g.uprightWidth;
    const double h = g.uprightHeight;
    if (g.orientation == ImageOrientation::landscape) {
        g.height = target;
        g.width = static_cast<int>(target * (w / h));
    } else {
        // Stored 4000 x 3000 with tag 6 is upright 3000 x 4000, giving width 2000 and height 2666
        // (2666.67 cut off).
        g.width = target;
        g.height = static_cast<int>(target * (h / w));
    }
    return g;
}

std::vector<AxisSpan> areaSpans(int sourceLength, int targetLength) {
    std::vector<AxisSpan> spans(std::max(targetLength, 0));
    const double ratio = static_cast<double>(sourceLength) / targetLength;
    for (int i = 0; i < targetLength; ++i) {
        // Shrinking 5 pixels to 2 gives [0, 2) and [2, 5). Enlarging 2 to 4 repeats pixels: [0,
        // 1), [0, 1), [1, 2), [1, 2).
        int begin = static_cast<int>(ratio * i);
        int end = static_cast<int>(ratio * (i + 1));
        begin = std::min(begin, sourceLength - 1);
        end = std::min(end, sourceLength);
        if (end <= begin)
            end = begin + 1;
        spans[i] = {begin, end};
    }
    return spans;
}

} // namespace snapvane::imaging
