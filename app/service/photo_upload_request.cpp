/*
 * Fills the upload record for one photo and writes it as JSON in two ways. forPhoto gathers the
 * values; toJson builds a Json tree, while toJsonText appends the same members in the same order
 * straight to a string. The member names stand in both writers, so a new field has to go into
 * each.
 */
#include "app/service/photo_upload_request.h"

#include <algorithm>

namespace snapvane::service {

PhotoUploadRequest PhotoUploadRequest::forPhoto(std::int64_t eventId,
                                                const std::string& eventFolder,
                                                const std::string& fileName, std::int64_t jpegSize,
                                                std::string base64) {
    // "IMG.1.JPG" gives "JPG"; a name without a dot, or ending in one, gives an empty Uzanti.
    const auto dot = fileName.rfind('.');
    PhotoUploadRequest request;
    request.EtkinlikId = eventId;
    request.DosyaAdi = fileName;
    request.FotografBoyutu = jpegSize;
    request.Uzanti = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    // Copied before the move into DosyaBase64 below; in the other order this field could end up
    // without the text.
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
    // Written directly rather than through a Json value: the two Base64 texts are the bulk of the
    // body and would otherwise be copied twice more on the way.
    const auto appendText = [](std::string& out, const std::string& value) {
        // Base64 characters need no JSON escaping, so such a text, even an empty one, is quoted as
        // it stands. "IMG_1.jpg" holds "_" and "." and goes through dump.
        const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '+' || c == '/' || c == '=';
        });
        if (plain) {
            out += '"';
            out += value;
            out += '"';
        } else {
            // Invalid UTF-8 in a file name is replaced rather than failing the whole upload run.
            out += Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
        }
    };
    std::string out;
    // The 160 leaves room for the names, punctuation, both numbers and a short Uzanti; escaping
    // can still make the string grow.
    out.reserve(ResimByte.size() + DosyaBase64.size() + DosyaAdi.size() + ResimYolu.size() + 160);
    out += "{\"EtkinlikId\":";
    out += std::to_string(EtkinlikId);
    out += ",\"DosyaAdi\":";
    appendText(out, DosyaAdi);
    out += ",\"FotografBoyutu\":";
    out += std::to_string(FotografBoyutu);
    out += ",\"Uzanti\":";
    appendText(out, Uzanti);
    out += ",\"ResimByte\":";
    appendText(out, ResimByte);
    out += ",\"ResimYolu\":";
    appendText(out, ResimYolu);
    out += ",\"DosyaBase64\":";
    appendText(out, DosyaBase64);
    out += '}';
    return out;
}

} // namespace snapvane::service
