#include "app/journal/uploaded_photos.h"

namespace snapvane::journal {

UploadedPhotos::Key UploadedPhotos::keyOf(const PhotoFingerprint& fingerprint) {
    return {fingerprint.name, fingerprint.size, fingerprint.modifiedNs};
}

void UploadedPhotos::add(const PhotoFingerprint& fingerprint, std::string sha256) {
    entries_[keyOf(fingerprint)].insert(std::move(sha256));
}

bool UploadedPhotos::looksUploaded(const PhotoFingerprint& fingerprint) const {
    return entries_.contains(keyOf(fingerprint));
}

bool UploadedPhotos::looksUploaded(const std::filesystem::path& file) const {
    if (entries_.empty())
        return false;
    try {
        return looksUploaded(PhotoFingerprint::of(file));
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

bool UploadedPhotos::isUploaded(const PhotoFingerprint& fingerprint,
                                const std::string& sha256) const {
    const auto found = entries_.find(keyOf(fingerprint));
    return found != entries_.end() && found->second.contains(sha256);
}

} // namespace snapvane::journal
