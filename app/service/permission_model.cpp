/*
 * Converts a PermissionModel from and to a JSON object under the same keys. Writing puts out every
 * key, passing the optional fields through orNull.
 */
#include "app/service/permission_model.h"

namespace snapvane::service {

using namespace strict_json;

namespace {
constexpr std::string_view record = "PermissionModel";
}

PermissionModel PermissionModel::fromJson(const Json& json) {
    const Json& o = requireObject(json, record);
    // Values are matched by position, not by key: swapping the two integer reads would still
    // compile but mix up the ids.
    return PermissionModel{
        requiredInteger(o, record, "KontrolNoktasiId"),
        optionalText(o, record, "KontrolNoktasiAdi"), requiredInteger(o, record, "Suid"),
        optionalBoolean(o, record, "BasariDurumu"), optionalText(o, record, "Mesaj")};
}

Json PermissionModel::toJson() const {
    Json json = Json::object();
    json["KontrolNoktasiId"] = KontrolNoktasiId;
    json["KontrolNoktasiAdi"] = orNull(KontrolNoktasiAdi);
    json["Suid"] = Suid;
    json["BasariDurumu"] = orNull(BasariDurumu);
    json["Mesaj"] = orNull(Mesaj);
    return json;
}

} // namespace snapvane::service
