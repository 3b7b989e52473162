#pragma once

namespace snapvane::imaging {

// Chooses which side of a photo receives the target length; decided by the stored size.
enum class ImageOrientation { portrait = 0, landscape = 1 };

} // namespace snapvane::imaging
