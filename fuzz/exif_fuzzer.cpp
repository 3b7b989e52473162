// The EXIF reader on arbitrary APP1 payloads: it must stay inside the block whatever the
// offsets and counts claim, and agree with itself when the block is collected.
#include "app/upload/exif_reader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace snapvane::upload;
    // An exact-size heap copy, so ASan flags any read past the end.
    std::vector<std::uint8_t> block(data, data + size);
    const std::span<const std::uint8_t> bytes(block);
    const auto orientation = readExifOrientation(bytes);
    const auto exif = collectExif({bytes});
    if (exif.orientation != orientation)
        std::abort();
    if (isExifBlock(bytes) != (exif.rawBlocks.size() == 1))
        std::abort();
    return 0;
}
