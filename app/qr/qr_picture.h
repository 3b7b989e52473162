#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <qrcodegen.hpp>

namespace snapvane::qr {

// The longest text (UTF-8 bytes) that byte mode at level L holds: version 40.
inline constexpr std::size_t maxQrTextBytes = 2953;

// Encodes the text's UTF-8 bytes in byte mode at level L without raising the level, in the
// smallest version that holds them, with the lowest-penalty mask (lowest number on a tie).
// Nothing when the text does not fit version 40 or the encoder fails.
std::optional<qrcodegen::QrCode> encodeQr(std::string_view utf8Text);

// The QR picture of the text: a 2000 x 2000 8-bit RGBA PNG. Nothing when encodeQr gives none
// or the PNG cannot be written.
std::optional<std::vector<std::uint8_t>> renderQrPng(std::string_view utf8Text);

} // namespace snapvane::qr
