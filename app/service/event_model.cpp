/*
 * Converts an event between JSON and EventModel under the service's own member names. fromJson()
 * reads member by member and leaves by exception at the first that does not fit, so no half-filled
 * event is returned. A member added to one direction has to be added to the other as well.
 */
#include "app/service/event_model.h"

namespace snapvane::service {

using namespace strict_json;

namespace {
constexpr std::string_view record = "EventModel";
}

EventModel EventModel::fromJson(const Json& json) {
    const Json& o = requireObject(json, record);
    EventModel event;
    event.EtkinlikId = requiredInteger(o, record, "EtkinlikId");
    event.EtkinlikSahibiId = requiredInteger(o, record, "EtkinlikSahibiId");
    event.EtkinlikBaslik = requiredText(o, record, "EtkinlikBaslik");
    event.EtkinlikBaslangicTarihi = requiredDateTime(o, record, "EtkinlikBaslangicTarihi");
    event.EtkinlikBitisTarihi = requiredDateTime(o, record, "EtkinlikBitisTarihi");
    event.YuklenenResimSayisi = requiredInteger(o, record, "YuklenenResimSayisi");
    event.EtkinlikDizini = requiredText(o, record, "EtkinlikDizini");
    event.Kredi = requiredReal(o, record, "Kredi");
    event.Karekod = requiredText(o, record, "Karekod");
    event.AdSoyad = requiredText(o, record, "AdSoyad");
    return event;
}

Json EventModel::toJson() const {
    Json json = Json::object();
    json["EtkinlikId"] = EtkinlikId;
    json["EtkinlikSahibiId"] = EtkinlikSahibiId;
    json["EtkinlikBaslik"] = EtkinlikBaslik;
    // A date that came with an offset is written in UTC: "2022-05-14T01:30+03:00" becomes
    // "2022-05-13T22:30:00.000000Z".
    json["EtkinlikBaslangicTarihi"] = EtkinlikBaslangicTarihi.toIso8601();
    json["EtkinlikBitisTarihi"] = EtkinlikBitisTarihi.toIso8601();
    json["YuklenenResimSayisi"] = YuklenenResimSayisi;
    json["EtkinlikDizini"] = EtkinlikDizini;
    // Stored as a double, 25 is dumped as 25.0, the form fromJson() requires.
    json["Kredi"] = Kredi;
    json["Karekod"] = Karekod;
    json["AdSoyad"] = AdSoyad;
    return json;
}

} // namespace snapvane::service
