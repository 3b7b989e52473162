/*
 * Shrinks a photo to an upright RGB picture, feeding decoded rows to the resampler in batches
 * instead of collecting the full-size picture here. The path overload wraps the file in a reader,
 * and the reader overload opens a decoder and turns corrupt content into an empty result. Both end
 * in decodeUpright, which can also be called directly with an open decoder.
 */
#include "app/imaging/thumbnail_decoding.h"

#include "app/imaging/area_resampler.h"
#include "app/imaging/corrupt_image_error.h"
#include "app/imaging/photo_decoder.h"

#include <algorithm>
#include <cmath>

namespace snapvane::imaging {

namespace {
constexpr int rowsPerBatch = 16;
} // namespace

std::optional<ThumbnailPixels> decodeThumbnail(const std::filesystem::path& photo, int maxWidth) {
    auto reader = ByteReader::fromFile(photo);
    return decodeThumbnail(reader, maxWidth);
}

std::optional<ThumbnailPixels> decodeThumbnail(ByteReader& reader, int maxWidth) {
    try {
        const auto decoder = PhotoDecoder::open(reader, DecodeLimits{}, maxWidth);
        if (!decoder)
            return std::nullopt;
        return decodeUpright(*decoder, decoder->exif().orientation, maxWidth);
    } catch (const CorruptImageError&) {
        return std::nullopt;
    }
}

ThumbnailPixels decodeUpright(PhotoDecoder& decoder, std::optional<std::uint16_t> orientationTag,
                              int maxWidth) {
    // The upload geometry's turning rules, with the thumbnail's own target size.
    UploadGeometry geometry =
        UploadGeometry::compute(decoder.width(), decoder.height(), orientationTag);
    geometry.width = std::min(maxWidth, geometry.uprightWidth);
    // 4000 x 3000 at maxWidth 320 gives 320 x 240. A 5000 x 5 strip would round to height 0, so it
    // is raised to 1.
    geometry.height = std::max(1, int(std::lround(double(geometry.uprightHeight) * geometry.width /
                                                  geometry.uprightWidth)));
    AreaResampler resampler(geometry);
    std::vector<std::uint8_t> rows(std::size_t(decoder.width()) * 3 * rowsPerBatch);
    while (const int count = decoder.readRows(rows.data(), rowsPerBatch))
        resampler.addRows(rows.data(), count);
    // Runs before the pixels are taken, so an exception from it leaves no result.
    decoder.finish();
    UploadImage image = resampler.take();
    return ThumbnailPixels{image.width, image.height, std::move(image.rgb)};
}

} // namespace snapvane::imaging
