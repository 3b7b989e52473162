#pragma once

#include "app/journal/journal_scope.h"
#include "app/journal/photo_fingerprint.h"
#include "app/journal/uploaded_photos.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace snapvane::journal {

// One photo the service accepted.
struct AcceptedUpload {
    PhotoFingerprint file;
    std::string sha256;        // of the source file's bytes, lower-case hex
    std::int64_t recordNo = 0; // the service's "KayitNo"
};

// A photo whose request went out and whose answer has not been recorded: the photo on its way,
// or one whose arrival could not be settled.
struct PhotoMark {
    PhotoFingerprint file;
    std::string sha256;
    // The event's count of photos before the request went out, when it was known.
    std::optional<std::int64_t> countBefore;
    // Its arrival could not be settled: it is sent again only on the person's word.
    bool inDoubt = false;
};

// The per-user record of what the service accepted: one SQLite file in WAL mode, one row per
// accepted photo, committed before recordAccepted returns so that a crash loses at most the photo
// in flight. No secret is ever written here. A file that SQLite finds damaged is renamed aside
// with one diagnostic line and a fresh journal is started; a journal that cannot be opened at all
// records nothing and knows nothing, and says so once. Safe to share between threads.
class UploadJournal {
  public:
    static constexpr const char* fileName = "upload-journal.sqlite3";
    using Diagnostic = std::function<void(const std::string& line)>;

    // Diagnostics go to standard error unless a sink is given.
    explicit UploadJournal(std::filesystem::path file, Diagnostic diagnostic = {});
    ~UploadJournal();
    UploadJournal(const UploadJournal&) = delete;
    UploadJournal& operator=(const UploadJournal&) = delete;

    const std::filesystem::path& file() const { return file_; }
    bool isOpen() const;

    // Returns whether the row was committed. Removes the photo's mark in the same commit.
    bool recordAccepted(const JournalScope& scope, const AcceptedUpload& upload);

    // Marks the photo as on its way, before its request goes out; a mark of another photo still
    // on its way in the scope was never settled and turns into a photo in doubt.
    bool markOnItsWay(const JournalScope& scope, const PhotoMark& mark);
    // The photo's arrival could not be settled.
    bool markInDoubt(const JournalScope& scope, const std::string& fileName);
    // Settled as not arrived, or answered without being accepted.
    bool forgetMark(const JournalScope& scope, const std::string& fileName);
    std::vector<PhotoMark> marks(const JournalScope& scope);
    // Everything accepted in this scope.
    UploadedPhotos uploaded(const JournalScope& scope);

  private:
    bool open();
    void close();
    bool prepareSchema();
    void removeMark(const JournalScope& scope, const std::string& fileName);
    // Runs `change` with the journal open, setting a damaged file aside and trying once more;
    // false when it could not be done.
    template <typename Change>
    bool write(const std::string& what, Change change);
    void setAside(const std::string& reason);
    void report(const std::string& line);

    // A run records from a worker thread while the screen may ask about another folder.
    mutable std::mutex mutex_;
    std::filesystem::path file_;
    Diagnostic diagnostic_;
    sqlite3* db_ = nullptr;
    bool unavailableReported_ = false;
};

} // namespace snapvane::journal
