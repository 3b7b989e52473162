#pragma once

#include "app/service/service_error.h"

namespace snapvane::service {

// A value of the wrong JSON kind: a body that is not a text, JSON that is not an object, or a
// record member that is missing, null where null is refused, or of another type.
class TypeError : public ServiceError {
  public:
    using ServiceError::ServiceError;
};

} // namespace snapvane::service
