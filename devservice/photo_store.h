#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace snapvane::devservice {

struct UserRecord {
    std::int64_t id = 0;
    std::string email;
    std::string passwordHash;
    std::string firstName;
    std::string lastName;
    std::string updatedAt;
};

struct EventRecord {
    std::int64_t id = 0;
    std::int64_t ownerId = 0;
    std::string title;
    std::string startsAt;
    std::string endsAt;
    std::int64_t photoCount = 0;
    std::string folder;
    double credit = 0.0;
    std::string ownerName;
    std::int64_t status = 4;
};

struct PhotoRecord {
    std::int64_t id = 0;
    std::int64_t eventId = 0;
    std::string fileName; // our own generated name inside the event's folder
    std::string originalName;
    std::int64_t size = 0;
    std::filesystem::path path;
};

// Users, tokens, events and photos in SQLite, photo files under <data dir>/photos/<event id>/.
// One connection behind one mutex: the web server calls in from many threads.
class PhotoStore {
  public:
    explicit PhotoStore(const std::filesystem::path& dataDir);
    ~PhotoStore();
    PhotoStore(const PhotoStore&) = delete;
    PhotoStore& operator=(const PhotoStore&) = delete;

    std::filesystem::path databaseFile() const { return dataDir_ / "devservice.sqlite3"; }
    std::filesystem::path photoRoot() const { return dataDir_ / "photos"; }

    std::optional<UserRecord> userByEmail(const std::string& email);
    std::optional<UserRecord> userById(std::int64_t id);
    std::int64_t createUser(const std::string& email, const std::string& passwordHash,
                            const std::string& firstName, const std::string& lastName);
    void setPasswordHash(std::int64_t userId, const std::string& passwordHash);

    // Tokens are kept only as their SHA-256, so the database holds no usable secret.
    void saveToken(const std::string& token, std::int64_t userId);
    std::optional<std::int64_t> userForToken(const std::string& token);

    std::int64_t createEvent(const EventRecord& event);
    std::vector<EventRecord> eventsOf(std::int64_t userId, std::optional<std::int64_t> status);
    std::optional<EventRecord> event(std::int64_t id);

    // Writes the bytes under a generated name and records them; returns the record number.
    std::int64_t addPhoto(std::int64_t eventId, const std::string& originalName,
                          const std::string& bytes);
    std::vector<PhotoRecord> photosOf(std::int64_t eventId);
    std::optional<PhotoRecord> photo(std::int64_t id);

  private:
    void exec(const char* sql);
    PhotoRecord withPath(PhotoRecord record) const;

    std::filesystem::path dataDir_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

} // namespace snapvane::devservice
