/*
 * Deletes the file a guard holds when the guard is reassigned or destroyed; an empty path means it
 * holds none.
 */
#include "app/upload/work_file.h"

#include <system_error>

namespace snapvane::upload {

WorkFile& WorkFile::operator=(WorkFile&& other) noexcept {
    if (this != &other) {
        // The file held so far goes first, or its path would be overwritten and the file left
        // behind.
        removeQuietly();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void WorkFile::removeQuietly() noexcept {
    if (path_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    path_.clear();
}

} // namespace snapvane::upload
