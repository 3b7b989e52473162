#pragma once

#include <filesystem>
#include <utility>

namespace snapvane::upload {

// A photo's work file for as long as its turn lasts: removed when the guard goes, on whichever
// path the turn ends, unless the turn removed it itself (and so could report a failure).
class WorkFile {
  public:
    WorkFile() = default;
    explicit WorkFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~WorkFile() { removeQuietly(); }
    WorkFile(WorkFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    WorkFile& operator=(WorkFile&& other) noexcept;
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The file was removed by other means; the guard forgets it.
    void release() { path_.clear(); }

  private:
    void removeQuietly() noexcept;

    std::filesystem::path path_;
};

} // namespace snapvane::upload
