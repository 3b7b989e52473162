/*
 * Decides which entries of a folder may be photos and whether one is complete. The scan filters by
 * name first and reads size and write time only for names that pass, while the full decode is a
 * separate, far costlier check. Nothing is kept between calls, so comparing signatures over time
 * is up to the caller.
 */
#include "app/watch/arrival_rules.h"

#include "app/imaging/byte_reader.h"
#include "app/imaging/corrupt_image_error.h"
#include "app/imaging/photo_decoder.h"
#include "app/upload/photo_listing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace snapvane::watch {

namespace {

bool endsWithNoCase(std::string_view name, std::string_view suffix) {
    // Without this test the subtraction below would reach before the start of a shorter name.
    if (name.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char a, char b) {
        // The cast is needed because tolower is undefined for negative values, which bytes above
        // 127 become where char is signed.
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

bool isTemporaryName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.front() == '~')
        return true;
    // Only the end of the name counts: "a.jpg.TMP" is temporary, "a.tmp.jpg" is not.
    return endsWithNoCase(name, ".tmp") || endsWithNoCase(name, ".part");
}

bool isArrivalName(std::string_view name) {
    return !isTemporaryName(name) && upload::isPhotoName(name);
}

std::optional<FileSignature> readSignature(const std::filesystem::path& file) {
    // The error_code overloads are used throughout, so a file that vanishes between the calls
    // gives nullopt instead of an exception.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error || !std::filesystem::is_regular_file(status))
        return std::nullopt;
    FileSignature signature;
    signature.size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    signature.modified = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return signature;
}

std::vector<FolderEntry> scanArrivalCandidates(const std::filesystem::path& folder) {
    std::vector<FolderEntry> entries;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder)) {
        if (!isArrivalName(entry.path().filename().string()))
            continue;
        if (std::optional<FileSignature> signature = readSignature(entry.path()))
            entries.push_back({entry.path(), *signature});
    }
    return entries;
}

bool decodesCompletely(const std::filesystem::path& file) {
    imaging::ByteReader reader = imaging::ByteReader::fromFile(file);
    try {
        std::unique_ptr<imaging::PhotoDecoder> decoder =
            imaging::PhotoDecoder::open(reader, imaging::DecodeLimits{});
        if (!decoder)
            return false;
        constexpr int rowsPerStep = 16;
        // Three bytes per pixel: a photo 6000 pixels wide needs 6000 * 3 * 16 = 288,000 bytes,
        // whatever its height.
        std::vector<std::uint8_t> rows(std::size_t(decoder->width()) * 3 * rowsPerStep);
        while (decoder->readRows(rows.data(), rowsPerStep) > 0) {
        }
        // Called inside the try, so corruption reported only after the last row also gives false.
        decoder->finish();
        return true;
    } catch (const imaging::CorruptImageError&) {
        return false;
    }
}

} // namespace snapvane::watch
