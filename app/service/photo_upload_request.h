#pragma once

#include "app/service/strict_json.h"

#include <cstdint>
#include <string>

namespace snapvane::service {

// One prepared photo as posted to the service; built per call and dropped after it.
struct PhotoUploadRequest {
    std::int64_t EtkinlikId = 0;
    std::string DosyaAdi;
    std::int64_t FotografBoyutu = 0;
    std::string Uzanti;
    std::string ResimByte;
    std::string ResimYolu;
    std::string DosyaBase64;

    // The fields for the photo file `fileName` of `jpegSize` bytes whose Base64 text is `base64`:
    // "Uzanti" is what follows the last "." (case kept), both Base64 fields carry the same text.
    static PhotoUploadRequest forPhoto(std::int64_t eventId, const std::string& eventFolder,
                                       const std::string& fileName, std::int64_t jpegSize,
                                       std::string base64);

    Json toJson() const;
    // Compact UTF-8 JSON text, members in declaration order, non-ASCII written as is.
    std::string toJsonText() const;
};

} // namespace snapvane::service
