#pragma once

#include <stdexcept>
#include <string>

namespace snapvane::service {

// The common base of every failure that a service call can end with, so that a caller that does
// not care about the kind catches one type.
class ServiceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace snapvane::service
