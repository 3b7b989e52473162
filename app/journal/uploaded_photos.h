#pragma once

#include "app/journal/photo_fingerprint.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace snapvane::journal {

// The photos the service accepted for one scope, as the journal knows them: for each fingerprint
// the digests of the bytes that were sent under it, and for each digest the names it was sent
// under, earliest first. Built once per listing; answers from memory.
class UploadedPhotos {
  public:
    void add(const PhotoFingerprint& fingerprint, std::string sha256);

    // Same name, size and time as an accepted photo: probably uploaded, not yet proven.
    bool looksUploaded(const PhotoFingerprint& fingerprint) const;
    // The same for a file on disk (its metadata is read, not its bytes); false when it cannot be.
    bool looksUploaded(const std::filesystem::path& file) const;
    // ... and the bytes are the ones that were accepted.
    bool isUploaded(const PhotoFingerprint& fingerprint, const std::string& sha256) const;

    // The name these bytes were first accepted under, when that is another name than `name`;
    // nullopt when they were never accepted, or were accepted under `name` itself (a photo sent
    // again under its own name is for the fingerprint check above to judge).
    std::optional<std::string> uploadedAs(const std::string& sha256, const std::string& name) const;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

  private:
    using Key = std::tuple<std::string, std::int64_t, std::int64_t>;
    static Key keyOf(const PhotoFingerprint& fingerprint);
    std::map<Key, std::set<std::string>> entries_;
    std::map<std::string, std::vector<std::string>> namesByDigest_;
};

} // namespace snapvane::journal
