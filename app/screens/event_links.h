#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace snapvane::screens {

// The event's page of the web front end: base, the front end's own route, the event number.
std::string eventPageUrl(std::string_view webFrontEndBaseUrl, std::int64_t eventId);

// "<title>_qr.png" with every character a Windows file name cannot hold (\ / : * ? " < > | and
// controls below U+0020) replaced by "_", so that the file always lands in the chosen folder.
std::string qrFileName(std::string_view eventTitle);

} // namespace snapvane::screens
