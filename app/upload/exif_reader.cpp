/*
 * Picks the Exif blocks out of a JPEG's APP1 payloads and reads the orientation from the first.
 * collectExif copies every payload that carries the Exif header, and readExifOrientation walks the
 * TIFF structure behind that header through a TiffView. Offsets there count from the TIFF header,
 * and the byte order is settled before any number is read. Malformed data ends as no orientation,
 * not as an error.
 */
#include "app/upload/exif_reader.h"

#include <algorithm>
#include <array>

namespace snapvane::upload {

namespace {

constexpr std::array<std::uint8_t, 6> exifHeader{'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t orientationTag = 0x0112;
constexpr std::uint16_t typeShort = 3;

// u16 and u32 do not check bounds, so has() must cover a range before it is read.
struct TiffView {
    std::span<const std::uint8_t> bytes;
    bool bigEndian = false;

    bool has(std::size_t offset, std::size_t length) const {
        // Subtracting instead of adding offset and length keeps a huge offset from wrapping round:
        // with 10 bytes, offset 8 and length 4, 4 <= 2 fails.
        return offset <= bytes.size() && length <= bytes.size() - offset;
    }
    std::uint16_t u16(std::size_t at) const {
        return bigEndian ? std::uint16_t(bytes[at] << 8 | bytes[at + 1])
                         : std::uint16_t(bytes[at + 1] << 8 | bytes[at]);
    }
    std::uint32_t u32(std::size_t at) const {
        return bigEndian ? std::uint32_t(u16(at)) << 16 | u16(at + 2)
                         : std::uint32_t(u16(at + 2)) << 16 | u16(at);
    }
};

} // namespace

bool isExifBlock(std::span<const std::uint8_t> app1Payload) {
    return app1Payload.size() >= exifHeader.size() &&
           std::equal(exifHeader.begin(), exifHeader.end(), app1Payload.begin());
}

std::optional<std::uint16_t> readExifOrientation(std::span<const std::uint8_t> app1Payload) {
    if (!isExifBlock(app1Payload))
        return std::nullopt;
    TiffView tiff{app1Payload.subspan(exifHeader.size())};
    if (!tiff.has(0, 8))
        return std::nullopt;
    if (tiff.bytes[0] == 'I' && tiff.bytes[1] == 'I')
        tiff.bigEndian = false;
    else if (tiff.bytes[0] == 'M' && tiff.bytes[1] == 'M')
        tiff.bigEndian = true;
    else
        return std::nullopt;
    if (tiff.u16(2) != 42)
        return std::nullopt;
    const std::size_t ifd0 = tiff.u32(4);
    if (!tiff.has(ifd0, 2))
        return std::nullopt;
    const std::size_t entries = tiff.u16(ifd0);
    for (std::size_t i = 0; i < entries; ++i) {
        // Entries of 12 bytes follow the 2-byte count: with ifd0 at 8, entry 1 starts at 8 + 2 +
        // 12 = 22.
        const std::size_t entry = ifd0 + 2 + 12 * i;
        if (!tiff.has(entry, 12))
            return std::nullopt;
        if (tiff.u16(entry) != orientationTag)
            continue;
        // A SHORT with count 1 sits left-aligned in the 4-byte value field.
        if (tiff.u16(entry + 2) != typeShort || tiff.u32(entry + 4) != 1)
            return std::nullopt;
        return tiff.u16(entry + 8);
    }
    return std::nullopt;
}

ExifData collectExif(const std::vector<std::span<const std::uint8_t>>& app1Payloads) {
    ExifData exif;
    for (const auto payload : app1Payloads) {
        if (!isExifBlock(payload))
            continue;
        // Tested before the copy is added, so a later block never replaces the first one's answer,
        // even an empty one.
        if (exif.rawBlocks.empty())
            exif.orientation = readExifOrientation(payload);
        exif.rawBlocks.emplace_back(payload.begin(), payload.end());
    }
    return exif;
}

} // namespace snapvane::upload
