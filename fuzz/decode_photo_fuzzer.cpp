// The app's photo preparation on arbitrary bytes: decodePhoto (JPEG and PNG decoding, EXIF,
// turning and resampling), resizeForUpload and encodeUploadJpeg with the EXIF blocks that travel
// on. Any outcome but a crash, a sanitizer report, a huge allocation or a broken rule below is
// fine.
//
// The first byte picks the side length that stands in for the app's 2000 px (1 to 64): the same
// code runs, but an accepted photo then costs microseconds instead of a 2000-px picture, which
// is what lets a run reach millions of inputs.
#include "app/imaging/corrupt_image_error.h"
#include "app/imaging/photo_preparation.h"

#include <cstring>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace snapvane::imaging;
    if (size < 1)
        return 0;
    const int target = data[0] % 64 + 1;
    DecodeLimits limits; // lower bounds than the app's keep each run fast
    limits.maxPixels = 4'000'000;
    limits.maxDecoderMemory = 128'000'000;
    auto reader = ByteReader::fromMemory({data + 1, size - 1});
    try {
        const auto photo = decodePhoto(reader, limits, target);
        if (!photo)
            return 0;
        const UploadGeometry& g = photo->geometry;
        const int chosen = g.orientation == ImageOrientation::landscape ? g.height : g.width;
        const auto tag = photo->exif.orientation;
        const bool turned = tag && *tag != 1;
        const UploadImage image = resizeForUpload(*photo);
        if (chosen != target || image.width != g.width || image.height != g.height ||
            image.rgb.size() != std::size_t(image.width) * image.height * 3 ||
            (turned && !image.exifBlocks.empty()))
            __builtin_trap();
        const auto jpeg = encodeUploadJpeg(image);
        static constexpr std::uint8_t density[] = {1, 0x01, 0x2C, 0x01, 0x2C};
        if (jpeg.size() < 20 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 ||
            std::memcmp(jpeg.data() + 13, density, sizeof density) != 0 ||
            jpeg[jpeg.size() - 2] != 0xFF || jpeg.back() != 0xD9)
            __builtin_trap();
    } catch (const CorruptImageError&) {
    } catch (const std::runtime_error&) {
        // An upload size JPEG cannot hold (an empty or too long side, an EXIF block beyond one
        // segment): refused, as intended.
    }
    return 0;
}
