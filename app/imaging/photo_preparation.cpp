/*
 * Takes a photo to an upload JPEG in memory and writes finished bytes to an output folder. The
 * decoding overloads all end in decodePhotoOrSkip on a ByteReader, which passes rows in batches
 * from a PhotoDecoder to an AreaResampler. Unusable content comes back as a PhotoSkip or an empty
 * optional, while read errors and sizes JPEG cannot hold travel on as exceptions. resizeForUpload
 * then settles which EXIF blocks stay, before encodeUploadJpeg runs.
 */
#include "app/imaging/photo_preparation.h"

#include "app/imaging/area_resampler.h"
#include "app/imaging/corrupt_image_error.h"
#include "app/imaging/image_too_large_error.h"
#include "app/imaging/photo_decoder.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace snapvane::imaging {

namespace {
constexpr int maxJpegSide = 65500;
// Stays within the 32 rows that JpegPhotoDecoder takes in one call.
constexpr int rowsPerBatch = 16;
} // namespace

std::optional<DecodedPhoto> decodePhoto(const std::filesystem::path& photo) {
    auto reader = ByteReader::fromFile(photo);
    return decodePhoto(reader);
}

std::optional<DecodedPhoto> decodePhoto(ByteReader& reader, const DecodeLimits& limits,
                                        int target) {
    auto decoded = decodePhotoOrSkip(reader, limits, target);
    if (auto* photo = std::get_if<DecodedPhoto>(&decoded))
        return std::move(*photo);
    return std::nullopt;
}

std::variant<DecodedPhoto, PhotoSkip> decodePhotoOrSkip(const std::filesystem::path& photo) {
    auto reader = ByteReader::fromFile(photo);
    return decodePhotoOrSkip(reader);
}

std::variant<DecodedPhoto, PhotoSkip> decodePhotoOrSkip(ByteReader& reader,
                                                        const DecodeLimits& limits, int target) {
    try {
        // No minimum width is passed, so a JPEG is decoded at full size and the resampler does all
        // the reduction.
        const auto decoder = PhotoDecoder::open(reader, limits);
        if (!decoder)
            return PhotoSkip{};
        DecodedPhoto photo;
        photo.geometry = UploadGeometry::compute(decoder->width(), decoder->height(),
                                                 decoder->exif().orientation, target);
        // Tested before any row is decoded. The runtime_error matches neither handler below and so
        // reaches the caller.
        if (photo.geometry.width > maxJpegSide || photo.geometry.height > maxJpegSide)
            throw std::runtime_error("the upload size of this photo is beyond what JPEG holds");
        AreaResampler resampler(photo.geometry);
        std::vector<std::uint8_t> rows(std::size_t(decoder->width()) * 3 * rowsPerBatch);
        while (const int count = decoder->readRows(rows.data(), rowsPerBatch))
            resampler.addRows(rows.data(), count);
        // Damage after the last row still turns the photo into a skip, because the image is taken
        // only once this has passed.
        decoder->finish();
        photo.exif = decoder->exif();
        photo.image = resampler.take();
        return photo;
    } catch (const ImageTooLargeError& error) {
        // This handler must stand before the one for CorruptImageError, its base class, or the
        // size and limit would be lost.
        return PhotoSkip{PhotoSkip::Reason::tooLarge, error.width, error.height, error.limit};
    } catch (const CorruptImageError&) {
        return PhotoSkip{PhotoSkip::Reason::damaged};
    }
}

UploadImage resizeForUpload(DecodedPhoto photo) {
    UploadImage image = std::move(photo.image);
    // The pixels are upright by now, so a kept block that still says 6 would make a viewer turn
    // the picture again.
    const auto tag = photo.exif.orientation;
    if (!tag || *tag == 1)
        image.exifBlocks = std::move(photo.exif.rawBlocks);
    else
        image.exifBlocks.clear();
    return image;
}

std::filesystem::path writeOutputFile(const std::filesystem::path& folder,
                                      const std::filesystem::path& photo,
                                      std::span<const std::uint8_t> bytes) {
    const auto outFolder = folder / "out";
    // Creates only the last level, so folder itself must exist; an existing "out" is no error.
    std::filesystem::create_directory(outFolder);
    // Only the file name is kept, so photos of the same name from different folders share one
    // target and the later replaces the earlier.
    const auto target = outFolder / photo.filename();
#ifdef _WIN32
    std::FILE* file = _wfopen(target.c_str(), L"wb");
#else
    std::FILE* file = std::fopen(target.c_str(), "wb");
#endif
    if (!file)
        throw std::system_error(errno, std::generic_category(), "cannot create " + target.string());
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The call stands left of && here and below, so flushing, syncing and closing run even after
    // an earlier step failed.
    ok = std::fflush(file) == 0 && ok;
#ifdef _WIN32
    ok = _commit(_fileno(file)) == 0 && ok;
#else
    // The bytes and what it takes to read them back; the file's times need not wait for the disk.
    ok = fdatasync(fileno(file)) == 0 && ok;
#endif
    // Read before fclose, which can overwrite errno.
    const int error = errno;
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        throw std::system_error(error ? error : EIO, std::generic_category(),
                                "cannot write " + target.string());
    return target;
}

std::optional<std::vector<std::uint8_t>> preparePhoto(const std::filesystem::path& photo) {
    auto decoded = decodePhoto(photo);
    if (!decoded)
        return std::nullopt;
    return encodeUploadJpeg(resizeForUpload(std::move(*decoded)));
}

} // namespace snapvane::imaging
