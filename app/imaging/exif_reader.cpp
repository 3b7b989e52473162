/*
 * Parses the TIFF structure inside APP1 payloads for the orientation in IFD0 and the JPEG
 * thumbnail that IFD1 points to, and gathers raw copies of the EXIF blocks. Both parsers start
 * with openTiff, which settles the byte order and returns a view for the remaining reads. The
 * view's u16 and u32 do not check bounds, so a has() test covering the range must come before
 * them. Malformed structure yields an empty optional.
 */
#include "app/imaging/exif_reader.h"

#include <algorithm>
#include <array>

namespace snapvane::imaging {

namespace {

constexpr std::array<std::uint8_t, 6> exifHeader{'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t orientationTag = 0x0112;
constexpr std::uint16_t thumbnailOffsetTag = 0x0201; // JPEGInterchangeFormat
constexpr std::uint16_t thumbnailLengthTag = 0x0202; // JPEGInterchangeFormatLength
constexpr std::uint16_t typeShort = 3;
constexpr std::uint16_t typeLong = 4;
constexpr std::size_t entrySize = 12;

struct TiffView {
    std::span<const std::uint8_t> bytes;
    bool bigEndian = false;

    // Compares with the space left instead of adding, since offset + length could wrap. In 100
    // bytes, has(96, 4) holds and has(97, 4) does not.
    bool has(std::size_t offset, std::size_t length) const {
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

// The TIFF structure of an EXIF block with its byte order and magic checked.
std::optional<TiffView> openTiff(std::span<const std::uint8_t> app1Payload) {
    if (!isExifBlock(app1Payload))
        return std::nullopt;
    // Dropping the 6 header bytes makes index 0 the TIFF start, which the offsets stored in the
    // structure count from.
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
    return tiff;
}

// A SHORT or LONG entry with count 1, as writers differ in which they use for offsets.
std::optional<std::uint32_t> unsignedValue(const TiffView& tiff, std::size_t entry) {
    if (tiff.u32(entry + 4) != 1)
        return std::nullopt;
    switch (tiff.u16(entry + 2)) {
    // A SHORT fills only the first two value bytes. Big-endian 00 08 00 00 is 8 when read with
    // u16, but u32 would make it 524288.
    case typeShort:
        return tiff.u16(entry + 8);
    case typeLong:
        return tiff.u32(entry + 8);
    default:
        return std::nullopt;
    }
}

} // namespace

bool isExifBlock(std::span<const std::uint8_t> app1Payload) {
    return app1Payload.size() >= exifHeader.size() &&
           std::equal(exifHeader.begin(), exifHeader.end(), app1Payload.begin());
}

std::optional<std::uint16_t> readExifOrientation(std::span<const std::uint8_t> app1Payload) {
    const auto opened = openTiff(app1Payload);
    if (!opened)
        return std::nullopt;
    const TiffView& tiff = *opened;
    const std::size_t ifd0 = tiff.u32(4);
    if (!tiff.has(ifd0, 2))
        return std::nullopt;
    const std::size_t entries = tiff.u16(ifd0);
    for (std::size_t i = 0; i < entries; ++i) {
        // Entries follow the 2-byte count: with ifd0 at 8, entry 0 starts at 10 and entry 1 at 22.
        const std::size_t entry = ifd0 + 2 + entrySize * i;
        if (!tiff.has(entry, entrySize))
            return std::nullopt;
        if (tiff.u16(entry) != orientationTag)
            continue;
        // A SHORT with count 1 sits left-aligned in the 4-byte value field.
        if (tiff.u16(entry + 2) != typeShort || tiff.u32(entry + 4) != 1)
            return std::nullopt;
        // Passed on as stored; values outside the EXIF range 1 to 8 are not filtered here.
        return tiff.u16(entry + 8);
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>>
findExifThumbnail(std::span<const std::uint8_t> app1Payload) {
    const auto opened = openTiff(app1Payload);
    if (!opened)
        return std::nullopt;
    const TiffView& tiff = *opened;
    const std::size_t ifd0 = tiff.u32(4);
    if (!tiff.has(ifd0, 2))
        return std::nullopt;
    // The link to IFD1 follows IFD0's entries.
    const std::size_t link = ifd0 + 2 + entrySize * tiff.u16(ifd0);
    // With ifd0 at 8 and two entries, the link sits at 8 + 2 + 24 = 34.
    if (!tiff.has(link, 4))
        return std::nullopt;
    const std::size_t ifd1 = tiff.u32(link);
    // Zero means no further IFD follows, and a link back to IFD0 would have the main image's
    // entries read as the thumbnail's.
    if (ifd1 == 0 || ifd1 == ifd0 || !tiff.has(ifd1, 2))
        return std::nullopt;
    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> length;
    const std::size_t entries = tiff.u16(ifd1);
    // An entry that unsignedValue rejects leaves its optional empty, so a later duplicate of the
    // tag can still fill it.
    for (std::size_t i = 0; i < entries && !(offset && length); ++i) {
        const std::size_t entry = ifd1 + 2 + entrySize * i;
        if (!tiff.has(entry, entrySize))
            return std::nullopt;
        const std::uint16_t tag = tiff.u16(entry);
        if (tag == thumbnailOffsetTag)
            offset = unsignedValue(tiff, entry);
        else if (tag == thumbnailLengthTag)
            length = unsignedValue(tiff, entry);
    }
    // The minimum length also guarantees that the two start-of-image bytes tested below exist.
    if (!offset || !length || *length < 4 || !tiff.has(*offset, *length))
        return std::nullopt;
    const auto jpeg = tiff.bytes.subspan(*offset, *length);
    if (jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return std::nullopt;
    // A view into app1Payload, not a copy, so it lives only as long as the caller's bytes.
    return jpeg;
}

ExifData collectExif(const std::vector<std::span<const std::uint8_t>>& app1Payloads) {
    ExifData exif;
    for (const auto payload : app1Payloads) {
        if (!isExifBlock(payload))
            continue;
        // rawBlocks is empty only at the first EXIF block, so that block alone decides the
        // orientation, even when it has none; this test must therefore stay ahead of the
        // emplace_back.
        if (exif.rawBlocks.empty())
            exif.orientation = readExifOrientation(payload);
        exif.rawBlocks.emplace_back(payload.begin(), payload.end());
    }
    return exif;
}

} // namespace snapvane::imaging
