/*
 * Answers from two maps in memory whether a photo was sent before. add() fills both: one leads
 * from name, size and time to digests, the other from a digest to names. The first gives the quick
 * guess and its proof, the second finds the same bytes under another name.
 */
#include "app/journal/uploaded_photos.h"

#include <algorithm>

namespace snapvane::journal {

UploadedPhotos::Key UploadedPhotos::keyOf(const PhotoFingerprint& fingerprint) {
    return {fingerprint.name, fingerprint.size, fingerprint.modifiedNs};
}

void UploadedPhotos::add(const PhotoFingerprint& fingerprint, std::string sha256) {
    // This lookup needs sha256 intact, so it must stay ahead of the move below. Names are kept
    // once each in the order added, which makes front() the first one: after a.jpg and b.jpg with
    // equal bytes, uploadedAs() answers a.jpg for c.jpg and nullopt for b.jpg.
    std::vector<std::string>& names = namesByDigest_[sha256];
    if (std::find(names.begin(), names.end(), fingerprint.name) == names.end())
        names.push_back(fingerprint.name);
    entries_[keyOf(fingerprint)].insert(std::move(sha256));
}

std::optional<std::string> UploadedPhotos::uploadedAs(const std::string& sha256,
                                                      const std::string& name) const {
    const auto found = namesByDigest_.find(sha256);
    if (found == namesByDigest_.end() ||
        std::find(found->second.begin(), found->second.end(), name) != found->second.end())
        return std::nullopt;
    return found->second.front();
}

bool UploadedPhotos::looksUploaded(const PhotoFingerprint& fingerprint) const {
    return entries_.contains(keyOf(fingerprint));
}

bool UploadedPhotos::looksUploaded(const std::filesystem::path& file) const {
    // With nothing recorded, the disk is not touched at all.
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
    // One fingerprint can carry several digests, so finding the key alone proves nothing about the
    // bytes.
    const auto found = entries_.find(keyOf(fingerprint));
    return found != entries_.end() && found->second.contains(sha256);
}

} // namespace snapvane::journal
