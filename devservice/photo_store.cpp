/*
 * Keeps users, login tokens, events and photo records in one SQLite database and the photo bytes
 * as files in a folder per event. Each public query or update takes the mutex and then runs a
 * Statement on the single shared connection, which also keeps a last-insert id paired with its own
 * insert. Adding a photo spans both stores: the bytes go to a temporary file first, and the rename
 * into place happens inside the database transaction, so a committed record has its file.
 */
#include "photo_store.h"

#include "secure_random.h"

#include <openssl/sha.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace snapvane::devservice {

namespace fs = std::filesystem;

namespace {

// One prepared statement with bound parameters; outside input never becomes SQL text.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        // A constructor that throws never runs the destructor, but SQLite leaves the handle null
        // when prepare fails, so nothing is left to finalize.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQL prepare: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same handle twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1 while the result columns below count from 0. Each bind returns the
    // statement so calls can be chained.
    Statement& bind(int i, std::int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& bind(int i, double v) {
        sqlite3_bind_double(stmt_, i, v);
        return *this;
    }
    Statement& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary such as the
        // result of tokenDigest may be gone by the time step runs. The explicit length keeps
        // embedded zero bytes.
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True means a row is ready to read, false that the statement has finished. An INSERT or
    // UPDATE does its whole work in one call, and a broken constraint arrives here as an
    // exception.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw std::runtime_error(std::string("SQL step: ") + sqlite3_errmsg(db_));
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    double real(int col) const { return sqlite3_column_double(stmt_, col); }
    std::string text(int col) const {
        // SQL NULL reads as an empty string. The byte count is asked for after the text, because
        // fetching the text may convert the value and change its length.
        const auto* p = sqlite3_column_text(stmt_, col);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The tokens table holds only this digest, so saving and looking up a token must both go through
// here.
std::string tokenDigest(const std::string& token) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
    return SecureRandom::toHex(std::string(reinterpret_cast<char*>(digest), sizeof digest));
}

// Reads by position, so the SELECT lists in userByEmail and userById must keep this column order.
UserRecord readUser(const Statement& s) {
    return UserRecord{s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5)};
}

// Column positions follow eventColumns; a change to one needs the same change in the other.
EventRecord readEvent(const Statement& s) {
    EventRecord e;
    e.id = s.integer(0);
    e.ownerId = s.integer(1);
    e.title = s.text(2);
    e.startsAt = s.text(3);
    e.endsAt = s.text(4);
    e.photoCount = s.integer(5);
    e.folder = s.text(6);
    e.credit = s.real(7);
    e.ownerName = s.text(8);
    e.status = s.integer(9);
    return e;
}

// Ends in a space because callers append their WHERE clause directly.
constexpr const char* eventColumns =
    "SELECT e.id, e.owner_id, e.title, e.starts_at, e.ends_at, e.photo_count, e.folder, "
    "e.credit, u.first_name || ' ' || u.last_name, e.status FROM events e "
    "JOIN users u ON u.id = e.owner_id ";

void writeFile(const fs::path& path, const std::string& bytes) {
    // O_EXCL makes an existing file an error, so a name clash can never overwrite another photo.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create a photo file");
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped: if 4096 of
    // 10000 bytes were taken, the next call offers the remaining 5904. Empty input leaves an empty
    // file.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            throw std::runtime_error("cannot write a photo file");
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

} // namespace

PhotoStore::PhotoStore(const fs::path& dataDir) : dataDir_(dataDir) {
    // The directories must exist before SQLite can create its database file in them.
    fs::create_directories(photoRoot());
    if (sqlite3_open_v2(databaseFile().c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the database " + databaseFile().string());
    // Set before the first statement, so each one waits up to five seconds for a lock held by
    // another connection instead of failing at once.
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL");
    // With WAL this survives a crash of the process; only a power cut may lose the last commits,
    // which is fine for a local dev service and saves one disk flush per upload.
    exec("PRAGMA synchronous=NORMAL");
    // SQLite keeps this setting per connection, and without it the REFERENCES clauses below might
    // not be enforced.
    exec("PRAGMA foreign_keys=ON");
    // IF NOT EXISTS keeps the data of earlier runs. An INTEGER PRIMARY KEY is the rowid itself,
    // which is why sqlite3_last_insert_rowid gives the new record's id.
    exec("CREATE TABLE IF NOT EXISTS users ("
         " id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,"
         " first_name TEXT NOT NULL, last_name TEXT NOT NULL, updated_at TEXT NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS tokens ("
         " digest TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id),"
         " created_at TEXT NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS events ("
         " id INTEGER PRIMARY KEY, owner_id INTEGER NOT NULL REFERENCES users(id),"
         " title TEXT NOT NULL, starts_at TEXT NOT NULL, ends_at TEXT NOT NULL,"
         " photo_count INTEGER NOT NULL DEFAULT 0, folder TEXT NOT NULL, credit REAL NOT NULL,"
         " status INTEGER NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS photos ("
         " id INTEGER PRIMARY KEY, event_id INTEGER NOT NULL REFERENCES events(id),"
         " file_name TEXT NOT NULL UNIQUE, original_name TEXT NOT NULL, size INTEGER NOT NULL,"
         " created_at TEXT NOT NULL)");
}

PhotoStore::~PhotoStore() {
    // Statements live only inside single method calls, so none is still open here to make the
    // close fail.
    sqlite3_close(db_);
}

void PhotoStore::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before being freed.
        std::string message = error ? error : "unknown";
        sqlite3_free(error);
        throw std::runtime_error("SQL: " + message);
    }
}

std::optional<UserRecord> PhotoStore::userByEmail(const std::string& email) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT id, email, password_hash, first_name, last_name, updated_at "
                     "FROM users WHERE email = ?1");
    s.bind(1, email);
    if (!s.step())
        return std::nullopt;
    return readUser(s);
}

std::optional<UserRecord> PhotoStore::userById(std::int64_t id) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT id, email, password_hash, first_name, last_name, updated_at "
                     "FROM users WHERE id = ?1");
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    return readUser(s);
}

// An email that is already taken breaks the UNIQUE constraint, and step throws.
std::int64_t PhotoStore::createUser(const std::string& email, const std::string& passwordHash,
                                    const std::string& firstName, const std::string& lastName) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO users (email, password_hash, first_name, last_name, updated_at)"
                     " VALUES (?1, ?2, ?3, ?4, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))");
    s.bind(1, email).bind(2, passwordHash).bind(3, firstName).bind(4, lastName);
    s.step();
    return sqlite3_last_insert_rowid(db_);
}

// An unknown id matches no row and passes without an error.
void PhotoStore::setPasswordHash(std::int64_t userId, const std::string& passwordHash) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE users SET password_hash = ?1 WHERE id = ?2");
    s.bind(1, passwordHash).bind(2, userId);
    s.step();
}

// An unknown user breaks the foreign key and a token saved twice breaks the primary key; both
// throw.
void PhotoStore::saveToken(const std::string& token, std::int64_t userId) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO tokens (digest, user_id, created_at)"
                     " VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))");
    s.bind(1, tokenDigest(token)).bind(2, userId);
    s.step();
}

std::optional<std::int64_t> PhotoStore::userForToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT user_id FROM tokens WHERE digest = ?1");
    s.bind(1, tokenDigest(token));
    if (!s.step())
        return std::nullopt;
    return s.integer(0);
}

// Only the bound fields are used: the id comes from SQLite, and photo_count starts at its default
// of 0.
std::int64_t PhotoStore::createEvent(const EventRecord& e) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO events (owner_id, title, starts_at, ends_at, folder, credit,"
                     " status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.bind(1, e.ownerId).bind(2, e.title).bind(3, e.startsAt).bind(4, e.endsAt);
    s.bind(5, e.folder).bind(6, e.credit).bind(7, e.status);
    s.step();
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    fs::create_directories(photoRoot() / std::to_string(id));
    return id;
}

std::vector<EventRecord> PhotoStore::eventsOf(std::int64_t userId,
                                              std::optional<std::int64_t> status) {
    std::lock_guard lock(mutex_);
    Statement s(db_, (std::string(eventColumns) +
                      "WHERE e.owner_id = ?1 AND (?2 IS NULL OR e.status = ?2) ORDER BY e.id")
                         .c_str());
    s.bind(1, userId);
    // Left unbound, ?2 is NULL and the condition accepts every status; bound to 2, it lets through
    // only events with status 2.
    if (status)
        s.bind(2, *status);
    std::vector<EventRecord> out;
    while (s.step())
        out.push_back(readEvent(s));
    return out;
}

std::optional<EventRecord> PhotoStore::event(std::int64_t id) {
    std::lock_guard lock(mutex_);
    Statement s(db_, (std::string(eventColumns) + "WHERE e.id = ?1").c_str());
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    return readEvent(s);
}

std::int64_t PhotoStore::addPhoto(std::int64_t eventId, const std::string& originalName,
                                  const std::string& bytes) {
    // The file name is ours alone: the client's names never reach the file system.
    const fs::path folder = photoRoot() / std::to_string(eventId);
    fs::create_directories(folder);
    const std::string fileName = SecureRandom::hex(12) + ".jpg";
    // The temporary file sits in the final folder so the later rename stays within one file system
    // and is atomic.
    const fs::path temp = folder / ("." + fileName + ".part");
    // Written before the lock is taken, so a large upload does not hold up other queries. On
    // failure writeFile removes its own partial file.
    writeFile(temp, bytes);

    std::lock_guard lock(mutex_);
    try {
        // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here
        // and not halfway through the transaction.
        exec("BEGIN IMMEDIATE");
        Statement insert(db_, "INSERT INTO photos (event_id, file_name, original_name, size,"
                              " created_at) VALUES (?1, ?2, ?3, ?4,"
                              " strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))");
        insert.bind(1, eventId).bind(2, fileName).bind(3, originalName);
        insert.bind(4, static_cast<std::int64_t>(bytes.size()));
        insert.step();
        const std::int64_t id = sqlite3_last_insert_rowid(db_);
        // The count is stored with the event, so it must change in the same transaction as the
        // photo row or the two would drift apart.
        Statement bump(db_, "UPDATE events SET photo_count = photo_count + 1 WHERE id = ?1");
        bump.bind(1, eventId);
        bump.step();
        // Renaming before the commit means a failed rename still rolls the row back. If the
        // process stops between the two steps, a file without a row remains, and photosOf does not
        // list it.
        fs::rename(temp, folder / fileName);
        exec("COMMIT");
        return id;
    } catch (...) {
        // Calls SQLite directly because exec would throw when no transaction is open, for example
        // after a failed BEGIN, and hide the original error.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        std::error_code ignored;
        fs::remove(temp, ignored);
        // The failure may have come before or after the rename, so both names are removed. The
        // error_code overloads keep a missing file from throwing.
        fs::remove(folder / fileName, ignored);
        throw;
    }
}

// The path is worked out on each read and not stored, so the data directory can be moved without
// changing the database.
PhotoRecord PhotoStore::withPath(PhotoRecord record) const {
    record.path = photoRoot() / std::to_string(record.eventId) / record.fileName;
    return record;
}

std::vector<PhotoRecord> PhotoStore::photosOf(std::int64_t eventId) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT id, event_id, file_name, original_name, size FROM photos"
                     " WHERE event_id = ?1 ORDER BY id");
    s.bind(1, eventId);
    std::vector<PhotoRecord> out;
    // The empty last member is the path, which withPath fills in from the event id and file name.
    while (s.step())
        out.push_back(withPath(
            PhotoRecord{s.integer(0), s.integer(1), s.text(2), s.text(3), s.integer(4), {}}));
    return out;
}

std::optional<PhotoRecord> PhotoStore::photo(std::int64_t id) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT id, event_id, file_name, original_name, size FROM photos"
                     " WHERE id = ?1");
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    return withPath(
        PhotoRecord{s.integer(0), s.integer(1), s.text(2), s.text(3), s.integer(4), {}});
}

} // namespace snapvane::devservice
