#pragma once

#include "app/service/strict_json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace snapvane::service {

// One entry of a user's "YetkiList".
struct PermissionModel {
    std::int64_t KontrolNoktasiId = 0;
    std::optional<std::string> KontrolNoktasiAdi;
    std::int64_t Suid = 0;
    std::optional<bool> BasariDurumu;
    std::optional<std::string> Mesaj;

    bool operator==(const PermissionModel&) const = default;

    // Throws TypeError for a non-object, a missing/null "KontrolNoktasiId" or "Suid", or a member
    // of the wrong kind.
    static PermissionModel fromJson(const Json& json);
    Json toJson() const;
};

} // namespace snapvane::service
