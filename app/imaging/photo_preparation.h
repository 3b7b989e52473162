#pragma once

#include "app/imaging/byte_reader.h"
#include "app/imaging/decode_limits.h"
#include "app/imaging/decoded_photo.h"
#include "app/imaging/photo_skip.h"
#include "app/imaging/upload_image.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace snapvane::imaging {

// Reads and decodes a photo by its content (JPEG first, then PNG). Nothing is returned for
// content that no decoder accepts, that is corrupt or truncated, or that exceeds the limits.
// Throws std::system_error when the file cannot be read, std::runtime_error when the upload
// size it leads to cannot be encoded as JPEG.
std::optional<DecodedPhoto> decodePhoto(const std::filesystem::path& photo);
// target replaces the 2000 px of the chosen side; fuzzing uses a small one to run the very same
// decoding and resampling many times faster.
std::optional<DecodedPhoto> decodePhoto(ByteReader& reader, const DecodeLimits& limits = {},
                                        int target = UploadGeometry::targetLength);

// decodePhoto that says why there is no image: no decoder recognises the content, the data is
// corrupt or truncated, or the declared size is beyond the pixel limit.
std::variant<DecodedPhoto, PhotoSkip> decodePhotoOrSkip(const std::filesystem::path& photo);
std::variant<DecodedPhoto, PhotoSkip> decodePhotoOrSkip(ByteReader& reader,
                                                        const DecodeLimits& limits = {},
                                                        int target = UploadGeometry::targetLength);

// The image to upload: upright and at 2000 px on the chosen side. Keeps the raw EXIF blocks
// only when the photo had no orientation tag or the value 1.
UploadImage resizeForUpload(DecodedPhoto photo);

// The upload JPEG: baseline, quality 90, 4:4:4, declaring 300 dpi, with exactly SOI, APP0,
// one APP1 per EXIF block, one DQT, SOF0, one DHT, SOS and EOI. Throws std::runtime_error for
// an image that JPEG cannot hold (an empty side or one above 65500 px).
std::vector<std::uint8_t> encodeUploadJpeg(const UploadImage& image);

// Writes folder/out/<photo's file name>, creating "out" when missing and replacing an existing
// file; the bytes are flushed to disk before the file is closed. Throws on any error.
std::filesystem::path writeOutputFile(const std::filesystem::path& folder,
                                      const std::filesystem::path& photo,
                                      std::span<const std::uint8_t> bytes);

// decodePhoto, resizeForUpload and encodeUploadJpeg in one.
std::optional<std::vector<std::uint8_t>> preparePhoto(const std::filesystem::path& photo);

} // namespace snapvane::imaging
