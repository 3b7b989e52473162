#pragma once

#include "app/service/request_options.h"

#include <QCoroTask>

namespace snapvane::settings {
class CacheManager;
}

namespace snapvane::service {

// Puts the stored login token into "AUTH_TOKEN" of every request, read anew each time so that a
// token saved by a login is carried by the very next request. With no token stored the entry has
// no value and the header is left out.
class AuthHeaderInterceptor {
  public:
    static constexpr const char* headerName = "AUTH_TOKEN";

    explicit AuthHeaderInterceptor(settings::CacheManager& cache);

    // A failure to read the token fails the request instead of holding it back.
    QCoro::Task<> onRequest(RequestOptions& options);

  private:
    settings::CacheManager& cache_;
};

} // namespace snapvane::service
