#pragma once

#include <chrono>

namespace snapvane::upload {

// Pauses between attempts to reach a service that does not answer: the first pause, then twice
// the previous one, never more than the longest; a success starts again from the first.
class RetryBackoff {
  public:
    static constexpr std::chrono::milliseconds defaultFirst{5000};
    static constexpr std::chrono::milliseconds defaultLongest{120000};

    explicit RetryBackoff(std::chrono::milliseconds first = defaultFirst,
                          std::chrono::milliseconds longest = defaultLongest)
        : first_(first), longest_(longest), next_(first) {}

    // The pause before the next attempt; each call grows the one after it.
    std::chrono::milliseconds nextPause();
    // The next attempt succeeded: the next failure waits the first pause again.
    void reset() { next_ = first_; }

  private:
    std::chrono::milliseconds first_;
    std::chrono::milliseconds longest_;
    std::chrono::milliseconds next_;
};

} // namespace snapvane::upload
