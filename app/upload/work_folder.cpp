/*
 * Writes work files into the chosen folder until it refuses writing, then makes a folder under the
 * cache root and sends that write and the later ones there. The switch is one-way within an
 * object: a non-empty fallback_ marks it, and write, target and the destructor all go by it.
 */
#include "app/upload/work_folder.h"

#include "app/imaging/photo_preparation.h"

#include <random>
#include <string>
#include <system_error>

namespace snapvane::upload {

namespace {

// The chosen folder refuses writing as such, rather than failing for this one file.
bool isReadOnly(const std::system_error& error) {
    const std::error_code code = error.code();
    // Comparing with std::errc matches the platform's own error codes by meaning, not by number.
    return code == std::errc::read_only_file_system || code == std::errc::permission_denied ||
           code == std::errc::operation_not_permitted;
}

} // namespace

WorkFolder::WorkFolder(std::filesystem::path chosenFolder, std::filesystem::path cacheRoot)
    : chosen_(std::move(chosenFolder)), cacheRoot_(std::move(cacheRoot)) {}

WorkFolder::~WorkFolder() {
    if (fallback_.empty())
        return;
    // Errors are dropped because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(fallback_, ignored);
}

std::filesystem::path WorkFolder::write(const std::filesystem::path& source,
                                        std::span<const std::uint8_t> bytes) {
    if (fallback_.empty()) {
        try {
            return imaging::writeOutputFile(chosen_, source, bytes);
        } catch (const std::system_error& error) {
            // A full disk, for example, is rethrown and leaves the chosen folder in use.
            if (!isReadOnly(error) || cacheRoot_.empty())
                throw;
        }
        makeFallback();
    }
    return imaging::writeOutputFile(fallback_, source, bytes);
}

std::filesystem::path WorkFolder::target(const std::filesystem::path& source) const {
    // A path asked for before the switch to the fallback is stale after it, so the path returned
    // by write is the one to keep.
    return (fallback_.empty() ? chosen_ : fallback_) / "out" / source.filename();
}

void WorkFolder::makeFallback() {
    std::filesystem::create_directories(cacheRoot_);
    std::random_device seed;
    std::mt19937_64 random(seed());
    // A fresh name per run: two runs (the app and the command line) never share a folder.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = cacheRoot_ / ("upload-" + std::to_string(random() % 1'000'000'000));
        // False means the folder already exists. Only a folder created here is taken, since the
        // destructor deletes it with everything inside.
        if (std::filesystem::create_directory(candidate)) {
            fallback_ = candidate;
            return;
        }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists),
                            "no free work folder name under " + cacheRoot_.string());
}

} // namespace snapvane::upload
