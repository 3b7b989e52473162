#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace snapvane::upload {

// Time left in a run from its recent pace: the spacing of the last completed photos, so that a
// slow start (the first photos are prepared while nothing is sent) or a change of network speed
// fades out instead of weighing on the whole run.
class TimeLeftEstimator {
  public:
    using Clock = std::chrono::steady_clock;

    explicit TimeLeftEstimator(std::size_t window = 10) : window_(window < 2 ? 2 : window) {}

    void photoDone(Clock::time_point at);
    // Nothing until two photos have gone. `currentDone` is the share of the first of the photos
    // left that is already on its way (its bytes sent of its request), so that the time left
    // counts down while a photo takes long on a slow link.
    std::optional<std::chrono::seconds> timeLeft(int photosLeft, double currentDone = 0) const;

  private:
    std::size_t window_;
    std::deque<Clock::time_point> done_;
};

} // namespace snapvane::upload
