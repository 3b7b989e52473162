#pragma once

#include "app/imaging/byte_reader.h"
#include "app/imaging/decode_limits.h"
#include "app/imaging/exif_data.h"

#include <cstdint>
#include <memory>

namespace snapvane::imaging {

// Decodes a photo row by row into packed 8-bit RGB, whatever its stored colour model.
// Alpha is dropped: nothing downstream reads it.
class PhotoDecoder {
  public:
    virtual ~PhotoDecoder() = default;

    // Recognises the content (JPEG first, then PNG) and reads the header. Returns nullptr when
    // no decoder accepts it; throws CorruptImageError for a recognised but broken or oversized
    // header, std::system_error on read errors. A minimum upright width lets a JPEG be decoded
    // directly at a reduced size (never below that width, nor above the stored size); other
    // formats come at full size.
    static std::unique_ptr<PhotoDecoder> open(ByteReader& reader, const DecodeLimits& limits,
                                              int minimumUprightWidth = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    const ExifData& exif() const { return exif_; }

    // Decodes up to maxRows further rows (width * 3 bytes each, packed) into rows; returns how
    // many, 0 once every row was delivered. Throws CorruptImageError on broken data.
    virtual int readRows(std::uint8_t* rows, int maxRows) = 0;
    // Reads the rest of the stream after the last row; throws CorruptImageError when it is broken.
    virtual void finish() = 0;

  protected:
    int width_ = 0;
    int height_ = 0;
    ExifData exif_;
};

} // namespace snapvane::imaging
