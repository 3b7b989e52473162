#pragma once

#include <stdexcept>

namespace snapvane::imaging {

// A decoder rejected the content (corrupt, truncated, unsupported or over the limits).
// Never leaves the decoding stage: decodePhoto turns it into "no image".
class CorruptImageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace snapvane::imaging
