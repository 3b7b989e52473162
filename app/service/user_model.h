#pragma once

#include "app/service/date_time.h"
#include "app/service/permission_model.h"
#include "app/service/strict_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace snapvane::service {

// The login answer. Only "Token" and "BasariDurumu" steer the program; the rest is kept as sent.
struct UserModel {
    std::optional<std::int64_t> id;
    std::optional<std::string> Token;
    DateTime SonGuncellenmeZamani;
    std::optional<std::int64_t> KullaniciId;
    std::optional<std::string> Adi;
    std::optional<std::string> Soyadi;
    std::optional<std::string> Sifre;
    std::optional<std::string> IpAdres;
    std::optional<std::string> EPosta;
    std::optional<std::string> AdSoyad;
    std::optional<std::string> CepTelefon;
    std::optional<std::int64_t> KullaniciTipiId;
    Json Avatar;                            // any JSON value, null when absent; not interpreted
    std::vector<PermissionModel> YetkiList; // empty when absent or null
    std::optional<bool> BasariDurumu;
    std::optional<std::string> Mesaj;

    bool operator==(const UserModel&) const = default;

    // Throws TypeError for a member of the wrong kind or a bad "YetkiList" entry, TypeError for a
    // missing/null "SonGuncellenmeZamani" and FormatError for one that is not ISO 8601 text.
    static UserModel fromJson(const Json& json);
    Json toJson() const;
};

} // namespace snapvane::service
