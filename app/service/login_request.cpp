/*
 * Builds the login body as a JSON object of two strings.
 */
#include "app/service/login_request.h"

namespace snapvane::service {

Json LoginRequest::toJson() const {
    Json json = Json::object();
    json["eposta"] = eposta;
    json["sifre"] = sifre;
    return json;
}

} // namespace snapvane::service
