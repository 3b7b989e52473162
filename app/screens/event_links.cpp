/*
 * Builds the web address of an event and the file name of its QR picture.
 */
#include "app/screens/event_links.h"

namespace snapvane::screens {

std::string eventPageUrl(std::string_view webFrontEndBaseUrl, std::int64_t eventId) {
    return std::string(webFrontEndBaseUrl) +
           "#/etkinlik/etkinlikekleguncelle;id=" + std::to_string(eventId);
}

std::string qrFileName(std::string_view eventTitle) {
    std::string name;
    // The 7 is the length of "_qr.png".
    name.reserve(eventTitle.size() + 7);
    for (const char c : eventTitle) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters; unsigned, they stay as they are.
        const auto byte = static_cast<unsigned char>(c);
        const bool forbidden = byte < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' ||
                               c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
        name.push_back(forbidden ? '_' : c);
    }
    return name + "_qr.png";
}

} // namespace snapvane::screens
