// The EXIF reader on arbitrary APP1 payloads: it must stay inside the block whatever the
// offsets and counts claim, and agree with itself when the block is collected. The same bytes
// also go in as the head of a JPEG, through the header walk and the preview's decoding.
#include "app/imaging/exif_reader.h"
#include "app/imaging/exif_thumbnail.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace snapvane::imaging;
    // An exact-size heap copy, so ASan flags any read past the end.
    std::vector<std::uint8_t> block(data, data + size);
    const std::span<const std::uint8_t> bytes(block);
    const auto orientation = readExifOrientation(bytes);
    const auto exif = collectExif({bytes});
    if (exif.orientation != orientation)
        std::abort();
    if (isExifBlock(bytes) != (exif.rawBlocks.size() == 1))
        std::abort();

    if (const auto preview = findExifThumbnail(bytes)) {
        if (preview->data() < bytes.data() ||
            preview->data() + preview->size() > bytes.data() + bytes.size())
            std::abort();
    }
    if (const auto head = readJpegHead(bytes)) {
        if (head->width <= 0 || head->height <= 0)
            std::abort();
        if (!head->exif.empty() &&
            (head->exif.data() < bytes.data() ||
             head->exif.data() + head->exif.size() > bytes.data() + bytes.size()))
            std::abort();
    }
    if (const auto pixels = decodeExifThumbnail(bytes, 200)) {
        if (pixels->width <= 0 || pixels->width > 200 ||
            pixels->rgb.size() != std::size_t(pixels->width) * pixels->height * 3)
            std::abort();
    }
    return 0;
}
