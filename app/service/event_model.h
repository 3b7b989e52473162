#pragma once

#include "app/service/date_time.h"
#include "app/service/strict_json.h"

#include <cstdint>
#include <string>

namespace snapvane::service {

// One event of the account. Every member is required and none may be null.
struct EventModel {
    std::int64_t EtkinlikId = 0;
    std::int64_t EtkinlikSahibiId = 0;
    std::string EtkinlikBaslik;
    DateTime EtkinlikBaslangicTarihi;
    DateTime EtkinlikBitisTarihi;
    std::int64_t YuklenenResimSayisi = 0;
    std::string EtkinlikDizini;
    double Kredi = 0;
    std::string Karekod;
    std::string AdSoyad;

    bool operator==(const EventModel&) const = default;

    // Throws TypeError for a missing, null or wrongly typed member ("Kredi" takes only real
    // literals such as 25.0) and FormatError for a date that is not ISO 8601 text.
    static EventModel fromJson(const Json& json);
    Json toJson() const;
};

} // namespace snapvane::service
