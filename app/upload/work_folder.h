#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace snapvane::upload {

// Where one run writes its work files: "out" inside the chosen folder, or, when that folder
// cannot be written (a locked memory card, a read-only share), a folder of the run's own under
// the per-user cache folder. Used by one step at a time; the fallback folder goes with the object.
class WorkFolder {
  public:
    WorkFolder(std::filesystem::path chosenFolder, std::filesystem::path cacheRoot);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Writes the work file for `source` (same file name) and returns its path. Throws
    // std::system_error when neither place can take it.
    std::filesystem::path write(const std::filesystem::path& source,
                                std::span<const std::uint8_t> bytes);

    // Where the work file for `source` goes now.
    std::filesystem::path target(const std::filesystem::path& source) const;

    // The folder of the run's own, empty while "out" of the chosen folder serves.
    const std::filesystem::path& fallback() const { return fallback_; }

  private:
    void makeFallback();

    std::filesystem::path chosen_;
    std::filesystem::path cacheRoot_;
    std::filesystem::path fallback_;
};

} // namespace snapvane::upload
