/*
 * Picks a decoder by the signature in a stream's first bytes and passes the same reader on to it.
 */
#include "app/imaging/photo_decoder.h"

#include "app/imaging/jpeg_photo_decoder.h"
#include "app/imaging/png_photo_decoder.h"

#include <algorithm>
#include <array>

namespace snapvane::imaging {

std::unique_ptr<PhotoDecoder> PhotoDecoder::open(ByteReader& reader, const DecodeLimits& limits,
                                                 int minimumUprightWidth) {
    const auto head = reader.next();
    // The decoder has to see these bytes again; without this it would start after the first chunk
    // and miss the signature.
    reader.pushBack();
    constexpr std::array<std::uint8_t, 2> jpegMagic{0xFF, 0xD8};
    constexpr std::array<std::uint8_t, 8> pngMagic{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size is tested first, so an empty stream matches neither signature and ends in nullptr.
    if (head.size() >= jpegMagic.size() &&
        std::equal(jpegMagic.begin(), jpegMagic.end(), head.begin()))
        return std::make_unique<JpegPhotoDecoder>(reader, limits, minimumUprightWidth);
    if (head.size() >= pngMagic.size() &&
        std::equal(pngMagic.begin(), pngMagic.end(), head.begin()))
        return std::make_unique<PngPhotoDecoder>(reader, limits);
    return nullptr;
}

} // namespace snapvane::imaging
