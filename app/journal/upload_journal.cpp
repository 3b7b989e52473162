#include "app/journal/upload_journal.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <system_error>

namespace snapvane::journal {

namespace {

constexpr int schemaVersion = 1;

constexpr const char* table = R"sql(
CREATE TABLE IF NOT EXISTS accepted_photo (
    id INTEGER PRIMARY KEY,
    service TEXT NOT NULL,
    account TEXT NOT NULL,
    event_id INTEGER NOT NULL,
    file_name TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    modified_ns INTEGER NOT NULL,
    sha256 TEXT NOT NULL,
    record_no INTEGER NOT NULL,
    accepted_at TEXT NOT NULL
)
)sql";

constexpr const char* index = R"sql(
CREATE INDEX IF NOT EXISTS accepted_photo_lookup
    ON accepted_photo (service, account, event_id, file_name)
)sql";

class SqliteError : public std::runtime_error {
  public:
    SqliteError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    // Damage as SQLite sees it: the file is no database, or its pages do not hold together.
    bool damaged() const {
        const int primary = code_ & 0xff;
        return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    }
    // A statement that does not fit the tables (as opposed to a busy, full or read-only file).
    bool mismatch() const { return code_ == SQLITE_ERROR; }
    // Caused by the surroundings (a busy, full, read-only or unreachable file), not by what the
    // file holds; moving the file aside would not help.
    bool environmental() const {
        switch (code_ & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_READONLY:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_FULL:
        case SQLITE_NOMEM:
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_INTERRUPT:
        case SQLITE_NOLFS:
            return true;
        default:
            return false;
        }
    }

  private:
    int code_;
};

[[noreturn]] void fail(sqlite3* db, int code, const char* step) {
    throw SqliteError(code, std::string(step) + ": " + sqlite3_errmsg(db));
}

// A prepared statement; every value reaches SQLite as a bound parameter.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); rc != SQLITE_OK)
            fail(db, rc, "prepare");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value) {
        check(sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }
    Statement& bind(int index, const std::string& value) {
        check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(db_, rc, "step");
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const {
        const auto* bytes = sqlite3_column_text(stmt_, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                     : std::string();
    }

  private:
    void check(int rc) {
        if (rc != SQLITE_OK)
            fail(db_, rc, "bind");
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void execute(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw SqliteError(rc, text);
    }
}

std::string utcNow(const char* format) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

std::filesystem::path withSuffix(const std::filesystem::path& file, const std::string& suffix) {
    std::filesystem::path result = file;
    result += suffix;
    return result;
}

} // namespace

UploadJournal::UploadJournal(std::filesystem::path file, Diagnostic diagnostic)
    : file_(std::move(file)), diagnostic_(std::move(diagnostic)) {
    const std::lock_guard lock(mutex_);
    open();
}

bool UploadJournal::isOpen() const {
    const std::lock_guard lock(mutex_);
    return db_ != nullptr;
}

UploadJournal::~UploadJournal() {
    close();
}

void UploadJournal::report(const std::string& line) {
    if (diagnostic_)
        diagnostic_(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void UploadJournal::close() {
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool UploadJournal::open() {
    // SQLite would take an empty name for a private temporary database.
    std::string reason = file_.empty() ? "no data folder" : "";
    // Two attempts: the second one after a damaged file was moved aside.
    for (int attempt = 0; attempt < 2 && reason.empty(); ++attempt) {
        std::error_code ignored;
        if (file_.has_parent_path())
            std::filesystem::create_directories(file_.parent_path(), ignored);
        // SQLite takes UTF-8 names on every system; Windows' native paths are UTF-16.
#ifdef _WIN32
        const std::u8string name = file_.u8string();
        const char* utf8Name = reinterpret_cast<const char*>(name.c_str());
#else
        const char* utf8Name = file_.c_str();
#endif
        const int rc = sqlite3_open_v2(
            utf8Name, &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
            nullptr);
        if (rc != SQLITE_OK) {
            reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            break;
        }
        sqlite3_extended_result_codes(db_, 1);
        // The app and the command line may write at the same time.
        sqlite3_busy_timeout(db_, 5000);
        try {
            if (prepareSchema())
                return true;
            setAside("its table has another shape");
        } catch (const SqliteError& e) {
            // At opening, anything the file's content causes counts as damage: a header SQLite
            // cannot read ("unsupported file format") would otherwise block the journal for good.
            if (e.environmental()) {
                reason = e.what();
                break;
            }
            setAside(e.what());
        }
        if (std::filesystem::exists(file_, ignored))
            reason = "the damaged file is still in the way";
    }
    close();
    if (!unavailableReported_)
        report("upload journal: cannot open " + file_.string() + ": " +
               (reason.empty() ? std::string("damaged again") : reason) +
               "; uploads are not recorded");
    unavailableReported_ = true;
    return false;
}

bool UploadJournal::prepareSchema() {
    // Nothing is changed in a file before it proved to be a sound journal, so that a file kept
    // aside holds exactly what was found.
    {
        Statement check(db_, "PRAGMA quick_check");
        if (!check.step() || check.text(0) != "ok")
            throw SqliteError(SQLITE_CORRUPT,
                              "integrity check: " +
                                  (check.text(0).empty() ? "no answer" : check.text(0)));
    }
    execute(db_, table);
    // A table of the same name from something else: the statements below would not fit it.
    try {
        Statement probe(db_, "SELECT service, account, event_id, file_name, file_size, "
                             "modified_ns, sha256, record_no, accepted_at FROM accepted_photo "
                             "LIMIT 0");
    } catch (const SqliteError& e) {
        if (!e.mismatch())
            throw;
        return false;
    }
    {
        Statement mode(db_, "PRAGMA journal_mode=WAL");
        if (!mode.step() || mode.text(0) != "wal")
            throw SqliteError(SQLITE_CANTOPEN, "the journal cannot use WAL mode");
    }
    // Each accepted photo is on disk before the next one is sent, also across a power cut.
    execute(db_, "PRAGMA synchronous=FULL");
    execute(db_, index);
    {
        Statement version(db_, "PRAGMA user_version");
        if (version.step() && version.integer(0) == 0)
            execute(db_, ("PRAGMA user_version=" + std::to_string(schemaVersion)).c_str());
    }
    return true;
}

void UploadJournal::setAside(const std::string& reason) {
    close();
    const std::filesystem::path keptAs = withSuffix(file_, ".damaged-" + utcNow("%Y%m%d-%H%M%S"));
    std::error_code error;
    std::filesystem::rename(file_, keptAs, error);
    if (error) {
        report("upload journal: " + file_.string() + " is damaged (" + reason +
               ") and cannot be moved aside: " + error.message());
        return;
    }
    // The write-ahead log belongs to the damaged file; the shared-memory index is rebuilt anyway.
    std::error_code ignored;
    std::filesystem::rename(withSuffix(file_, "-wal"), withSuffix(keptAs, "-wal"), ignored);
    std::filesystem::remove(withSuffix(file_, "-shm"), ignored);
    report("upload journal: " + file_.string() + " is damaged (" + reason + "); kept as " +
           keptAs.string() + ", starting a fresh one");
}

bool UploadJournal::recordAccepted(const JournalScope& scope, const AcceptedUpload& upload) {
    const std::lock_guard lock(mutex_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!db_ && !open())
            return false;
        try {
            Statement insert(db_, "INSERT INTO accepted_photo (service, account, event_id, "
                                  "file_name, file_size, modified_ns, sha256, record_no, "
                                  "accepted_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
            insert.bind(1, scope.service)
                .bind(2, scope.account)
                .bind(3, scope.eventId)
                .bind(4, upload.file.name)
                .bind(5, upload.file.size)
                .bind(6, upload.file.modifiedNs)
                .bind(7, upload.sha256)
                .bind(8, upload.recordNo)
                .bind(9, utcNow("%Y-%m-%dT%H:%M:%SZ"));
            insert.step();
            return true;
        } catch (const SqliteError& e) {
            if (!e.damaged()) {
                report("upload journal: " + upload.file.name + " not recorded: " + e.what());
                return false;
            }
            setAside(e.what());
        }
    }
    return false;
}

UploadedPhotos UploadJournal::uploaded(const JournalScope& scope) {
    const std::lock_guard lock(mutex_);
    UploadedPhotos photos;
    if (!db_ && !open())
        return photos;
    try {
        Statement select(db_, "SELECT file_name, file_size, modified_ns, sha256 FROM "
                              "accepted_photo WHERE service = ?1 AND account = ?2 AND "
                              "event_id = ?3");
        select.bind(1, scope.service).bind(2, scope.account).bind(3, scope.eventId);
        while (select.step())
            photos.add(PhotoFingerprint{select.text(0), select.integer(1), select.integer(2)},
                       select.text(3));
    } catch (const SqliteError& e) {
        if (e.damaged()) {
            setAside(e.what());
            open();
        } else {
            report(std::string("upload journal: cannot read: ") + e.what());
        }
        return UploadedPhotos{};
    }
    return photos;
}

} // namespace snapvane::journal
