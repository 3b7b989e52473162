#include "app/upload/time_left_estimator.h"

#include <cmath>

namespace snapvane::upload {

void TimeLeftEstimator::photoDone(Clock::time_point at) {
    done_.push_back(at);
    if (done_.size() > window_)
        done_.pop_front();
}

std::optional<std::chrono::seconds> TimeLeftEstimator::timeLeft(int photosLeft) const {
    if (done_.size() < 2)
        return std::nullopt;
    if (photosLeft <= 0)
        return std::chrono::seconds(0);
    const double span = std::chrono::duration<double>(done_.back() - done_.front()).count();
    const double perPhoto = span / double(done_.size() - 1);
    return std::chrono::seconds(std::llround(perPhoto * photosLeft));
}

} // namespace snapvane::upload
