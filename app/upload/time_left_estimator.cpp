/*
 * Averages the gaps between the last completion times, which must arrive in order.
 */
#include "app/upload/time_left_estimator.h"

#include <algorithm>
#include <cmath>

namespace snapvane::upload {

void TimeLeftEstimator::photoDone(Clock::time_point at) {
    done_.push_back(at);
    if (done_.size() > window_)
        done_.pop_front();
}

std::optional<std::chrono::seconds> TimeLeftEstimator::timeLeft(int photosLeft,
                                                                double currentDone) const {
    // One time has no gap to measure.
    if (done_.size() < 2)
        return std::nullopt;
    if (photosLeft <= 0)
        return std::chrono::seconds(0);
    const double span = std::chrono::duration<double>(done_.back() - done_.front()).count();
    // Times 0, 4 and 10 s have two gaps, so 5 s per photo; 3 left with half of one sent gives 13
    // s.
    const double perPhoto = span / double(done_.size() - 1);
    const double left = double(photosLeft) - std::clamp(currentDone, 0.0, 1.0);
    return std::chrono::seconds(std::llround(perPhoto * left));
}

} // namespace snapvane::upload
