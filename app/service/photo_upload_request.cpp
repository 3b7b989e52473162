#include "app/service/photo_upload_request.h"

namespace snapvane::service {

PhotoUploadRequest PhotoUploadRequest::forPhoto(std::int64_t eventId,
                                                const std::string& eventFolder,
                                                const std::string& fileName, std::int64_t jpegSize,
                                                std::string base64) {
    const auto dot = fileName.rfind('.');
    PhotoUploadRequest request;
    request.EtkinlikId = eventId;
    request.DosyaAdi = fileName;
    request.FotografBoyutu = jpegSize;
    request.Uzanti = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    request.ResimByte = base64;
    request.ResimYolu = eventFolder;
    request.DosyaBase64 = std::move(base64);
    return request;
}

Json PhotoUploadRequest::toJson() const {
    Json json = Json::object();
    json["EtkinlikId"] = EtkinlikId;
    json["DosyaAdi"] = DosyaAdi;
    json["FotografBoyutu"] = FotografBoyutu;
    json["Uzanti"] = Uzanti;
    json["ResimByte"] = ResimByte;
    json["ResimYolu"] = ResimYolu;
    json["DosyaBase64"] = DosyaBase64;
    return json;
}

std::string PhotoUploadRequest::toJsonText() const {
    // Invalid UTF-8 in a file name is replaced rather than aborting the whole upload run.
    return toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace snapvane::service
