#pragma once

#include "app/imaging/photo_decoder.h"

#include <exception>
#include <span>
#include <string>
#include <vector>

#include <png.h>

namespace snapvane::imaging {

// Streams a PNG through libpng: palette, grayscale (any depth), 16-bit and alpha variants come
// out as 8-bit RGB rows. Interlaced images are decoded whole first, as their passes require.
class PngPhotoDecoder final : public PhotoDecoder {
  public:
    PngPhotoDecoder(ByteReader& reader, const DecodeLimits& limits);
    ~PngPhotoDecoder() override;
    PngPhotoDecoder(const PngPhotoDecoder&) = delete;
    PngPhotoDecoder& operator=(const PngPhotoDecoder&) = delete;

    int readRows(std::uint8_t* rows, int maxRows) override;
    void finish() override;

    struct Context {
        ByteReader* reader;
        std::span<const std::uint8_t> chunk;
        std::exception_ptr readError;
        std::string message;
    };

  private:
    [[noreturn]] void raiseFailure();
    void readHeader(const DecodeLimits& limits);
    void decodeInterlaced();
    void readWhole();
    void readStreamed(std::uint8_t* rows, std::size_t stride, int count);

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    Context context_{};
    bool interlaced_ = false;
    int nextRow_ = 0;
    std::vector<std::uint8_t> whole_;
    std::vector<png_bytep> rowPointers_;
};

} // namespace snapvane::imaging
