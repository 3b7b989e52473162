/*
 * Adds the login token to a request's headers as UTF-8. The read is awaited first, so if it
 * throws, the options stay unchanged.
 */
#include "app/service/auth_header_interceptor.h"

#include "app/settings/cache_manager.h"

namespace snapvane::service {

AuthHeaderInterceptor::AuthHeaderInterceptor(settings::CacheManager& cache) : cache_(cache) {}

QCoro::Task<> AuthHeaderInterceptor::onRequest(RequestOptions& options) {
    const std::optional<QString> token = co_await cache_.getToken();
    options.headers.set(headerName,
                        token ? std::optional<QByteArray>(token->toUtf8()) : std::nullopt);
}

} // namespace snapvane::service
