// decodePhoto on arbitrary bytes: JPEG and PNG decoding, EXIF, turning and resampling. Any
// outcome but a crash, a sanitizer report or a huge allocation is fine.
//
// Every accepted photo becomes a 2000-px image, which makes a run slow; so the first byte
// picks between the whole decodePhoto (1 in 8) and the same decoder feeding the same
// resampler with a small target and any of the eight transforms, which keeps the fuzzer
// fast on the parsing paths and also varies the resampling spans.
#include "app/upload/area_resampler.h"
#include "app/upload/corrupt_image_error.h"
#include "app/upload/photo_decoder.h"
#include "app/upload/photo_preparation.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace snapvane::upload;
    if (size < 3)
        return 0;
    const std::uint8_t mode = data[0];
    const int targetW = data[1] % 64 + 1;
    const int targetH = data[2] % 64 + 1;
    DecodeLimits limits; // lower bounds than the app's keep each run fast
    limits.maxPixels = 4'000'000;
    limits.maxDecoderMemory = 128'000'000;
    auto reader = ByteReader::fromMemory({data + 3, size - 3});
    try {
        if ((mode & 7) == 0) {
            const auto photo = decodePhoto(reader, limits);
            if (photo) {
                const UploadImage image = resizeForUpload(*photo);
                if (image.rgb.size() != std::size_t(image.width) * image.height * 3)
                    __builtin_trap();
            }
            return 0;
        }
        const auto decoder = PhotoDecoder::open(reader, limits);
        if (!decoder)
            return 0;
        UploadGeometry g = UploadGeometry::compute(decoder->width(), decoder->height(),
                                                   std::uint16_t(mode >> 5) + 1);
        g.width = g.transposes() ? targetH : targetW;
        g.height = g.transposes() ? targetW : targetH;
        AreaResampler resampler(g);
        std::vector<std::uint8_t> rows(std::size_t(decoder->width()) * 3 * 8);
        while (const int count = decoder->readRows(rows.data(), 8))
            resampler.addRows(rows.data(), count);
        decoder->finish();
        const UploadImage image = resampler.take();
        if (image.rgb.size() != std::size_t(image.width) * image.height * 3)
            __builtin_trap();
    } catch (const CorruptImageError&) {
    } catch (const std::runtime_error&) {
        // An upload size beyond JPEG: refused before allocating, as intended.
    }
    return 0;
}
