/*
 * Reads and writes the answer record of a photo upload, leaving all kind checks to the strict
 * readers.
 */
#include "app/service/photo_upload_response.h"

namespace snapvane::service {

using namespace strict_json;

namespace {
constexpr std::string_view record = "PhotoUploadResponse";
}

PhotoUploadResponse PhotoUploadResponse::fromJson(const Json& json) {
    const Json& o = requireObject(json, record);
    // The values fill the struct by position, so their order must match its declaration; the first
    // bad member is the one reported.
    return PhotoUploadResponse{requiredBoolean(o, record, "BasariDurumu"),
                               requiredText(o, record, "Mesaj"),
                               requiredInteger(o, record, "KayitNo")};
}

Json PhotoUploadResponse::toJson() const {
    Json json = Json::object();
    json["BasariDurumu"] = BasariDurumu;
    json["Mesaj"] = Mesaj;
    json["KayitNo"] = KayitNo;
    return json;
}

} // namespace snapvane::service
