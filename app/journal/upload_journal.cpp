#include "app/journal/upload_journal.h"

#include "app/journal/sqlite_support.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <system_error>

namespace snapvane::journal {

using namespace detail;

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

// At most one photo per scope is on its way; photos in doubt stay until settled by a person.
constexpr const char* markTable = R"sql(
CREATE TABLE IF NOT EXISTS photo_mark (
    service TEXT NOT NULL,
    account TEXT NOT NULL,
    event_id INTEGER NOT NULL,
    file_name TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    modified_ns INTEGER NOT NULL,
    sha256 TEXT NOT NULL,
    count_before INTEGER,
    in_doubt INTEGER NOT NULL,
    marked_at TEXT NOT NULL,
    PRIMARY KEY (service, account, event_id, file_name)
)
)sql";

constexpr const char* index = R"sql(
CREATE INDEX IF NOT EXISTS accepted_photo_lookup
    ON accepted_photo (service, account, event_id, file_name)
)sql";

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
    execute(db_, markTable);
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
            // The mark of the photo on its way goes with the row, in one commit.
            Transaction transaction(db_);
            insert.step();
            removeMark(scope, upload.file.name);
            transaction.commit();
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
                              "event_id = ?3 ORDER BY id");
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
