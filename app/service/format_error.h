#pragma once

#include "app/service/service_error.h"

namespace snapvane::service {

// A body text that is not JSON at all (empty, truncated, an HTML page), or a date-time text that
// is not in the accepted ISO 8601 form.
class FormatError : public ServiceError {
  public:
    using ServiceError::ServiceError;
};

} // namespace snapvane::service
