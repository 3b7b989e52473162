/*
 * Converts the login answer between JSON and UserModel. fromJson checks that the value is an
 * object, then reads member by member and throws at the first one that does not fit, so no
 * half-filled model reaches the caller. toJson writes every member, with null for those that hold
 * nothing, so a member absent on reading is present on writing.
 */
#include "app/service/user_model.h"

#include "app/service/type_error.h"

namespace snapvane::service {

using namespace strict_json;

namespace {
constexpr std::string_view record = "UserModel";
}

UserModel UserModel::fromJson(const Json& json) {
    const Json& o = requireObject(json, record);
    UserModel user;
    user.id = optionalInteger(o, record, "id");
    user.Token = optionalText(o, record, "Token");
    // The one scalar member that has to be there; the others may be missing or null.
    user.SonGuncellenmeZamani = requiredDateTime(o, record, "SonGuncellenmeZamani");
    user.KullaniciId = optionalInteger(o, record, "KullaniciId");
    user.Adi = optionalText(o, record, "Adi");
    user.Soyadi = optionalText(o, record, "Soyadi");
    user.Sifre = optionalText(o, record, "Sifre");
    user.IpAdres = optionalText(o, record, "IpAdres");
    user.EPosta = optionalText(o, record, "EPosta");
    user.AdSoyad = optionalText(o, record, "AdSoyad");
    user.CepTelefon = optionalText(o, record, "CepTelefon");
    user.KullaniciTipiId = optionalInteger(o, record, "KullaniciTipiId");
    // Taken over without a kind check; when absent, the field keeps its default, a JSON null.
    if (const auto avatar = o.find("Avatar"); avatar != o.end())
        user.Avatar = *avatar;
    // Missing and null both leave the list empty, and toJson then writes [] for either.
    if (const auto list = o.find("YetkiList"); list != o.end() && !list->is_null()) {
        if (!list->is_array())
            throw TypeError(std::string(record) + ": \"YetkiList\" must be an array, got " +
                            list->type_name());
        user.YetkiList.reserve(list->size());
        // One bad entry throws and so rejects the whole user.
        for (const Json& entry : *list)
            user.YetkiList.push_back(PermissionModel::fromJson(entry));
    }
    user.BasariDurumu = optionalBoolean(o, record, "BasariDurumu");
    user.Mesaj = optionalText(o, record, "Mesaj");
    return user;
}

Json UserModel::toJson() const {
    Json json = Json::object();
    json["id"] = orNull(id);
    json["Token"] = orNull(Token);
    json["SonGuncellenmeZamani"] = SonGuncellenmeZamani.toIso8601();
    json["KullaniciId"] = orNull(KullaniciId);
    json["Adi"] = orNull(Adi);
    json["Soyadi"] = orNull(Soyadi);
    json["Sifre"] = orNull(Sifre);
    json["IpAdres"] = orNull(IpAdres);
    json["EPosta"] = orNull(EPosta);
    json["AdSoyad"] = orNull(AdSoyad);
    json["CepTelefon"] = orNull(CepTelefon);
    json["KullaniciTipiId"] = orNull(KullaniciTipiId);
    json["Avatar"] = Avatar;
    // Started as an array because a default Json is null, which an empty list would then be
    // written as.
    Json permissions = Json::array();
    for (const PermissionModel& permission : YetkiList)
        permissions.push_back(permission.toJson());
    json["YetkiList"] = std::move(permissions);
    json["BasariDurumu"] = orNull(BasariDurumu);
    json["Mesaj"] = orNull(Mesaj);
    return json;
}

} // namespace snapvane::service
