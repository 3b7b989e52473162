#pragma once

#include "app/service/strict_json.h"

#include <cstdint>
#include <string>

namespace snapvane::service {

// The answer to one photo upload; all three members are required and none may be null.
struct PhotoUploadResponse {
    bool BasariDurumu = false;
    std::string Mesaj;
    std::int64_t KayitNo = 0;

    bool operator==(const PhotoUploadResponse&) const = default;

    static PhotoUploadResponse fromJson(const Json& json);
    Json toJson() const;
};

} // namespace snapvane::service
