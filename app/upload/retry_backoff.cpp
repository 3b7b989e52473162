/*
 * Hands out growing pauses: the defaults give 5, 10, 20, 40, 80, 120 and then 120 s again.
 */
#include "app/upload/retry_backoff.h"

#include <algorithm>

namespace snapvane::upload {

std::chrono::milliseconds RetryBackoff::nextPause() {
    // The limit also holds for a first pause longer than it.
    const std::chrono::milliseconds pause = std::min(next_, longest_);
    next_ = std::min(next_ * 2, longest_);
    return pause;
}

} // namespace snapvane::upload
