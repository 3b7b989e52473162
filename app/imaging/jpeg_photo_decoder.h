#pragma once

#include "app/imaging/photo_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <exception>
#include <vector>

#include <jpeglib.h>

namespace snapvane::imaging {

// Streams a JPEG through libjpeg-turbo. Grayscale, YCbCr, RGB, CMYK and YCCK (Adobe inverted
// or not), baseline or progressive, any chroma subsampling: all come out as RGB rows.
// With a minimum upright width, the decoder's own DCT scaling delivers the smallest size whose
// upright width still reaches it (or the full size), which is far cheaper than full decoding.
class JpegPhotoDecoder final : public PhotoDecoder {
  public:
    JpegPhotoDecoder(ByteReader& reader, const DecodeLimits& limits, int minimumUprightWidth = 0);
    ~JpegPhotoDecoder() override;
    JpegPhotoDecoder(const JpegPhotoDecoder&) = delete;
    JpegPhotoDecoder& operator=(const JpegPhotoDecoder&) = delete;

    int readRows(std::uint8_t* rows, int maxRows) override;
    void finish() override;

    struct ErrorManager {
        jpeg_error_mgr pub;
        std::jmp_buf jump;
        std::exception_ptr readError;
        char message[JMSG_LENGTH_MAX];
    };
    struct SourceManager {
        jpeg_source_mgr pub;
        ByteReader* reader;
    };

  private:
    [[noreturn]] void raiseFailure();
    void readHeader(const DecodeLimits& limits, int minimumUprightWidth);
    void chooseScale(int minimumUprightWidth);

    jpeg_decompress_struct info_{};
    ErrorManager error_{};
    SourceManager source_{};
    bool cmyk_ = false;
    bool adobeInverted_ = false;
    std::vector<std::uint8_t> cmykRows_;
};

} // namespace snapvane::imaging
