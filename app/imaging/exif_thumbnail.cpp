#include "app/imaging/exif_thumbnail.h"

#include "app/imaging/corrupt_image_error.h"
#include "app/imaging/exif_reader.h"

#include <cmath>

namespace snapvane::imaging {

namespace {

// Proportions closer than this show no visible bars once covered or fitted.
constexpr double aspectTolerance = 0.02;

// A preview is small; anything far beyond that is no preview.
constexpr DecodeLimits previewLimits{4'000'000, 64'000'000};

bool isFrameHeader(std::uint8_t marker) {
    // SOF0 to SOF15, without DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

std::optional<JpegHead> readJpegHead(std::span<const std::uint8_t> head) {
    if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8)
        return std::nullopt;
    JpegHead found;
    std::size_t at = 2;
    for (;;) {
        if (at >= head.size() || head[at] != 0xFF)
            return std::nullopt;
        while (at < head.size() && head[at] == 0xFF) // fill bytes
            ++at;
        if (at >= head.size())
            return std::nullopt;
        const std::uint8_t marker = head[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // stand-alone, no length
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00)
            return std::nullopt; // a scan, an end or garbage before any frame header
        if (head.size() - at < 2)
            return std::nullopt;
        const std::size_t length = std::size_t(head[at]) << 8 | head[at + 1];
        if (length < 2 || length > head.size() - at)
            return std::nullopt;
        const auto payload = head.subspan(at + 2, length - 2);
        if (marker == 0xE1 && found.exif.empty() && isExifBlock(payload))
            found.exif = payload;
        if (isFrameHeader(marker)) {
            if (payload.size() < 5)
                return std::nullopt;
            found.height = payload[1] << 8 | payload[2];
            found.width = payload[3] << 8 | payload[4];
            if (found.width == 0 || found.height == 0)
                return std::nullopt;
            return found;
        }
        at += length;
    }
}

std::optional<ThumbnailPixels> decodeExifThumbnail(std::span<const std::uint8_t> head,
                                                   int maxWidth) {
    const auto jpeg = readJpegHead(head);
    if (!jpeg || jpeg->exif.empty())
        return std::nullopt;
    const auto preview = findExifThumbnail(jpeg->exif);
    if (!preview)
        return std::nullopt;
    try {
        auto reader = ByteReader::fromMemory(*preview);
        const auto decoder = PhotoDecoder::open(reader, previewLimits);
        if (!decoder)
            return std::nullopt;
        // Both are stored the same way round, so their stored proportions compare directly.
        const double photoAspect = double(jpeg->width) / jpeg->height;
        const double previewAspect = double(decoder->width()) / decoder->height();
        if (std::abs(previewAspect / photoAspect - 1) > aspectTolerance)
            return std::nullopt;
        // The photo's orientation: a preview's own EXIF, if it has any, is not the camera's word.
        return decodeUpright(*decoder, readExifOrientation(jpeg->exif), maxWidth);
    } catch (const CorruptImageError&) {
        return std::nullopt;
    }
}

std::optional<ThumbnailPixels> decodeExifThumbnail(const std::filesystem::path& photo,
                                                   int maxWidth) {
    // The reader's first chunk (256 KB) holds a camera's header: EXIF blocks are at most 64 KB.
    auto reader = ByteReader::fromFile(photo);
    return decodeExifThumbnail(reader.next(), maxWidth);
}

} // namespace snapvane::imaging
