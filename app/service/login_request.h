#pragma once

#include "app/service/strict_json.h"

#include <string>

namespace snapvane::service {

// The login body: the two fields exactly as typed, empty ones as empty strings.
struct LoginRequest {
    std::string eposta;
    std::string sifre;

    Json toJson() const;
};

} // namespace snapvane::service
