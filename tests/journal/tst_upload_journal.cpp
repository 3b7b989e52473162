// The upload journal: what it remembers across a restart and for whom, names that look like SQL,
// WAL mode, damaged files kept aside, a folder it cannot use, and two writers on one file.
#include "app/journal/content_digest.h"
#include "app/journal/upload_journal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace snapvane::journal;
namespace fs = std::filesystem;

// QTest::addColumn and QFETCH carry these types through Qt's metatype system. The macro has to
// stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(JournalScope)
Q_DECLARE_METATYPE(PhotoFingerprint)

namespace {

// The baseline scope for the tests. The scope rows copy it and change one field at a time.
const JournalScope scope{"https://photos.example/api/", "organiser@example.com", 381};

PhotoFingerprint photo(const std::string& name, std::int64_t size = 4096,
                       std::int64_t modifiedNs = 1'700'000'000'123'456'789) {
    return PhotoFingerprint{name, size, modifiedNs};
}

std::string digestOf(const std::string& text) {
    return ContentDigest::ofBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Collects diagnostic lines for counting. The sink captures this object's address, so a Lines must
// stay in place and outlive the journal that was given its sink; the tests declare it first for
// that reason.
struct Lines {
    std::vector<std::string> lines;
    UploadJournal::Diagnostic sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// Returns an empty array when the file cannot be opened, so a missing file and an empty one look
// the same to the caller.
QByteArray readAll(const fs::path& file) {
    QFile f(QString::fromStdString(file.string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const fs::path& file, const QByteArray& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
}

// Finds files that were set aside, by the ".damaged-" in their name. A write-ahead log moved along
// with its database is left out, so that one damaged journal counts as one entry.
std::vector<fs::path> keptAside(const fs::path& folder) {
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".damaged-") != std::string::npos && !name.ends_with("-wal"))
            kept.push_back(entry.path());
    }
    return kept;
}

// Reads the first column of the first row over a separate read-only connection, so what it sees
// comes from the file and not from a journal object's memory. The result stays empty if the
// statement fails to prepare or gives no row.
std::string singleText(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::string result;
    // The text belongs to the statement and is gone once that is finalized, so it is copied into
    // the string first.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    // Finalizing comes before closing, because sqlite3_close refuses a connection that still has a
    // statement. A null statement, left by a failed prepare, is accepted here.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

} // namespace

// Each test works on a real database file in its own temporary folder. Most write through one
// UploadJournal and then read through a second one, or through plain SQLite, so that the checks
// cover what reached the file. Slots ending in _data supply the rows for the slot of the same
// name.
class TestUploadJournal : public QObject {
    Q_OBJECT
  private slots:
    void init();

    void digestKnownValues();
    void fingerprintFollowsTheFile();

    void remembersAcrossRestart();
    void scopeSeparates_data();
    void scopeSeparates();
    void fingerprintMatch_data();
    void fingerprintMatch();
    void namesTravelAsParameters_data();
    void namesTravelAsParameters();
    void bytesKnownUnderAnotherName_data();
    void bytesKnownUnderAnotherName();
    void writesInWalMode();

    void damagedFileKeptAside_data();
    void damagedFileKeptAside();
    void unusableFolder();
    void twoWritersShareOneFile();

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    // Lies in a "data" subfolder that init() does not create, so opening a journal here also
    // relies on the journal making its own folder.
    fs::path file_;
};

// Qt Test calls this before each test function and again before each data row, so no row sees
// records left by an earlier one.
void TestUploadJournal::init() {
    // Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder and
    // contents.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    file_ = fs::path(dir_->path().toStdString()) / "data" / UploadJournal::fileName;
}

void TestUploadJournal::digestKnownValues() {
    // Fixed values pin both the algorithm and the lowercase hex form. A change in either would
    // stop digests already stored in users' journals from matching.
    QCOMPARE(digestOf(""),
             std::string("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    QCOMPARE(digestOf("abc"),
             std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // A file over several read buffers digests like its bytes in one piece.
    std::string content;
    // The period of 23 shares no factor with a power of two, so blocks read out of order or twice
    // would change the digest. With blocks of 65,536 bytes, for example, each would start 9
    // letters further on in the pattern than the one before.
    for (int i = 0; i < 200'000; ++i)
        content += char('a' + i % 23);
    const fs::path file = fs::path(dir_->path().toStdString()) / "big.jpg";
    writeAll(file, QByteArray::fromStdString(content));
    QCOMPARE(ContentDigest::ofFile(file), digestOf(content));
    // A file that cannot be read must throw; returning a digest of nothing would make unreadable
    // photos look identical.
    QVERIFY_THROWS_EXCEPTION(std::system_error,
                             ContentDigest::ofFile(fs::path(dir_->path().toStdString()) / "none"));
}

void TestUploadJournal::fingerprintFollowsTheFile() {
    const fs::path file = fs::path(dir_->path().toStdString()) / "IMG_0001.JPG";
    writeAll(file, "12345");
    // The stamp is read back from the file, so the step of one nanosecond below starts from what
    // the file system really stored.
    const auto stamp = fs::last_write_time(file);
    const PhotoFingerprint first = PhotoFingerprint::of(file);
    QCOMPARE(first.name, std::string("IMG_0001.JPG"));
    QCOMPARE(first.size, 5);
    // Only a change of time, to the nanosecond, makes another fingerprint.
    fs::last_write_time(file, stamp + std::chrono::nanoseconds(1));
    const PhotoFingerprint touched = PhotoFingerprint::of(file);
    // Holds only where the file system under the temporary folder keeps nanoseconds; with coarser
    // times the step would be rounded away.
    QCOMPARE(touched.modifiedNs, first.modifiedNs + 1);
    QCOMPARE(touched.size, first.size);
}

// Leaving the inner block destroys the first journal, which stands in for the app quitting. What
// the second one reports can then come only from the file.
void TestUploadJournal::remembersAcrossRestart() {
    {
        UploadJournal journal(file_);
        QVERIFY(journal.isOpen());
        QVERIFY(journal.recordAccepted(scope, {photo("IMG_0001.jpg"), digestOf("one"), 11}));
        QVERIFY(journal.recordAccepted(scope, {photo("IMG_0002.jpg"), digestOf("two"), 12}));
    }
    UploadJournal reopened(file_);
    const UploadedPhotos uploaded = reopened.uploaded(scope);
    QCOMPARE(uploaded.size(), std::size_t(2));
    QVERIFY(uploaded.isUploaded(photo("IMG_0001.jpg"), digestOf("one")));
    QVERIFY(uploaded.isUploaded(photo("IMG_0002.jpg"), digestOf("two")));
    // Same name, size and time but other bytes: looks uploaded, is not.
    QVERIFY(uploaded.looksUploaded(photo("IMG_0001.jpg")));
    // The digest "two" is in the journal, but under IMG_0002.jpg. Fingerprint and digest must
    // match in the same record, not each somewhere in the scope.
    QVERIFY(!uploaded.isUploaded(photo("IMG_0001.jpg"), digestOf("two")));
    QVERIFY(!uploaded.looksUploaded(photo("IMG_0003.jpg")));

    // The row keeps what a person reading the journal needs, and nothing to log in with.
    QCOMPARE(singleText(file_, "SELECT group_concat(name, ',') FROM pragma_table_info("
                               "'accepted_photo')"),
             std::string("id,service,account,event_id,file_name,file_size,modified_ns,sha256,"
                         "record_no,accepted_at"));
    QCOMPARE(singleText(file_, "SELECT record_no || ' ' || account FROM accepted_photo "
                               "WHERE file_name = 'IMG_0002.jpg'"),
             std::string("12 organiser@example.com"));
}

// Each row after the first differs from the recorded scope in exactly one field, so a lookup that
// ignored service, account or event would fail the row for that field.
void TestUploadJournal::scopeSeparates_data() {
    QTest::addColumn<JournalScope>("asked");
    QTest::addColumn<bool>("seen");
    QTest::newRow("same scope") << scope << true;
    QTest::newRow("another event") << JournalScope{scope.service, scope.account, 382} << false;
    QTest::newRow("another account")
        << JournalScope{scope.service, "helper@example.com", scope.eventId} << false;
    QTest::newRow("another service")
        << JournalScope{"https://127.0.0.1:47443/api/", scope.account, scope.eventId} << false;
}

void TestUploadJournal::scopeSeparates() {
    QFETCH(JournalScope, asked);
    QFETCH(bool, seen);
    UploadJournal journal(file_);
    QVERIFY(journal.recordAccepted(scope, {photo("a.jpg"), digestOf("a"), 1}));
    QCOMPARE(journal.uploaded(asked).looksUploaded(photo("a.jpg")), seen);
}

// The same scheme for fingerprints: one part changes per row. Names compare case-sensitively, and
// a time one nanosecond later already counts as another photo.
void TestUploadJournal::fingerprintMatch_data() {
    QTest::addColumn<PhotoFingerprint>("listed");
    QTest::addColumn<bool>("looksUploaded");
    QTest::newRow("same") << photo("IMG_7.jpg") << true;
    QTest::newRow("other name") << photo("IMG_8.jpg") << false;
    QTest::newRow("name in other case") << photo("img_7.jpg") << false;
    QTest::newRow("other size") << photo("IMG_7.jpg", 4097) << false;
    QTest::newRow("other time") << photo("IMG_7.jpg", 4096, 1'700'000'000'123'456'790) << false;
}

void TestUploadJournal::fingerprintMatch() {
    QFETCH(PhotoFingerprint, listed);
    QFETCH(bool, looksUploaded);
    UploadJournal journal(file_);
    QVERIFY(journal.recordAccepted(scope, {photo("IMG_7.jpg"), digestOf("7"), 7}));
    QCOMPARE(journal.uploaded(scope).looksUploaded(listed), looksUploaded);
}

void TestUploadJournal::namesTravelAsParameters_data() {
    QTest::addColumn<QString>("name");
    // Pasted into an INSERT, this name would end the string literal, close the value list and drop
    // the table. Bound as a parameter it is plain text.
    QTest::newRow("quote and statement") << "x'); DROP TABLE accepted_photo; --.jpg";
    // Percent and underscore are wildcards in LIKE, so this row would show a lookup that matches
    // by pattern instead of by equality.
    QTest::newRow("double quotes, percent, underscore") << "\"100%\"_a.jpg";
    QTest::newRow("Turkish and wide characters") << "Çıkış İğüşö 写真.JPG";
    // These are the spellings of SQLite's own placeholders; inside a bound value they must not be
    // taken for further parameters.
    QTest::newRow("question mark and colon") << "?1 :name @x.jpg";
}

void TestUploadJournal::namesTravelAsParameters() {
    QFETCH(QString, name);
    // toStdString encodes as UTF-8, so the non-ASCII row reaches the journal as multi-byte text.
    const std::string utf8 = name.toStdString();
    {
        UploadJournal journal(file_);
        QVERIFY(journal.recordAccepted(scope, {photo(utf8), digestOf(utf8), 5}));
        // A second, ordinary photo is recorded after the odd one. The count of 2 below therefore
        // also shows that the table survived the first insert.
        QVERIFY(journal.recordAccepted(scope, {photo("plain.jpg"), digestOf("p"), 6}));
    }
    UploadJournal reopened(file_);
    const UploadedPhotos uploaded = reopened.uploaded(scope);
    QCOMPARE(uploaded.size(), std::size_t(2));
    QVERIFY(uploaded.isUploaded(photo(utf8), digestOf(utf8)));
    // A wildcard or quote in a name matches only itself.
    QVERIFY(!uploaded.looksUploaded(photo("x.jpg")));
}

// Rows name the bytes, the file name asked about and the expected answer. The rule they spell out:
// if these bytes were already accepted under the asked name, there is nothing to report; otherwise
// the earliest name they were accepted under is returned.
void TestUploadJournal::bytesKnownUnderAnotherName_data() {
    QTest::addColumn<QString>("digestOfText");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("uploadedAs"); // empty: not a copy under another name

    // The journal holds "card" as IMG_1.jpg, then the same bytes sent anyway as copy-IMG_1.jpg,
    // and "other" as IMG_2.jpg.
    QTest::newRow("same bytes, new name: the earliest name") << "card"
                                                             << "IMG_1 (2).jpg"
                                                             << "IMG_1.jpg";
    QTest::newRow("same bytes, its own earlier name") << "card"
                                                      << "IMG_1.jpg"
                                                      << "";
    QTest::newRow("same bytes, the later name it was sent anyway under") << "card"
                                                                         << "copy-IMG_1.jpg"
                                                                         << "";
    // The bytes of "new" are in the journal, but only under event 999. The row therefore also
    // checks that the search by digest stays inside the asked scope.
    QTest::newRow("bytes never accepted") << "new"
                                          << "IMG_9.jpg"
                                          << "";
    // IMG_2.jpg is a recorded name, but for the bytes of "other". The digest decides, so "card" is
    // still reported as IMG_1.jpg.
    QTest::newRow("other photo's name, its bytes differ") << "card"
                                                          << "IMG_2.jpg"
                                                          << "IMG_1.jpg";
}

void TestUploadJournal::bytesKnownUnderAnotherName() {
    QFETCH(QString, digestOfText);
    QFETCH(QString, name);
    QFETCH(QString, uploadedAs);
    {
        UploadJournal journal(file_);
        QVERIFY(journal.recordAccepted(scope, {photo("IMG_1.jpg"), digestOf("card"), 1}));
        QVERIFY(journal.recordAccepted(scope, {photo("IMG_2.jpg"), digestOf("other"), 2}));
        QVERIFY(journal.recordAccepted(scope, {photo("copy-IMG_1.jpg"), digestOf("card"), 3}));
        // Another event of the same account is not this one's gallery.
        QVERIFY(journal.recordAccepted(JournalScope{scope.service, scope.account, 999},
                                       {photo("elsewhere.jpg"), digestOf("new"), 4}));
    }
    UploadJournal reopened(file_);
    const std::optional<std::string> found = reopened.uploaded(scope).uploadedAs(
        digestOf(digestOfText.toStdString()), name.toStdString());
    // An absent result is folded into an empty string to match the table. That is unambiguous here
    // because no photo is recorded with an empty name.
    QCOMPARE(QString::fromStdString(found.value_or(std::string())), uploadedAs);
}

// The journal must still be open during both checks: when the last connection closes cleanly,
// SQLite folds the write-ahead log into the main file and removes the "-wal" file.
void TestUploadJournal::writesInWalMode() {
    UploadJournal journal(file_);
    QVERIFY(journal.recordAccepted(scope, {photo("a.jpg"), digestOf("a"), 1}));
    QCOMPARE(singleText(file_, "PRAGMA journal_mode"), std::string("wal"));
    QVERIFY(fs::exists(fs::path(file_.string() + "-wal")));
}

void TestUploadJournal::damagedFileKeptAside_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a database") << "text";
    QTest::newRow("empty pages after a good header") << "zeroed";
    QTest::newRow("cut short") << "truncated";
    QTest::newRow("header with an unknown schema format") << "header";
    QTest::newRow("a table of another shape") << "foreign";
}

// Builds one kind of damaged file per row, then opens a journal on it. The journal has to move the
// file aside unchanged, report that once and carry on with an empty one.
void TestUploadJournal::damagedFileKeptAside() {
    QFETCH(QString, damage);
    fs::create_directories(file_.parent_path());
    if (damage == "text") {
        // 38 bytes repeated 300 times give 11,400, well past the size of a database header, so the
        // file is rejected for its content and not for being too short.
        writeAll(file_, QByteArray("this is not what a journal looks like\n").repeated(300));
    } else if (damage == "foreign") {
        // This file is a sound SQLite database with a table of the expected name. Nothing but a
        // look at the columns can tell that it is not a journal.
        sqlite3* db = nullptr;
        sqlite3_open(file_.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE accepted_photo (what TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    } else {
        {
            UploadJournal journal(file_);
            // 400 rows make the file large enough for the cuts below. They share one digest, since
            // only the volume matters.
            for (int i = 0; i < 400; ++i)
                QVERIFY(journal.recordAccepted(
                    scope, {photo("IMG_" + std::to_string(i) + ".jpg"), digestOf("x"), i}));
        }
        sqlite3* db = nullptr; // fold the log into the main file, as a clean close does
        sqlite3_open(file_.c_str(), &db);
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QByteArray bytes = readAll(file_);
        // The damage needs this size. Zeroing covers bytes 4096 to 36,863 and must fall inside the
        // file, and cutting in half must leave more than 32 KB, so that the header survives and
        // the loss shows only further in.
        QVERIFY(bytes.size() > 16 * 4096);
        if (damage == "zeroed")
            bytes.replace(4096, 8 * 4096, QByteArray(8 * 4096, '\0'));
        else if (damage == "header")
            bytes[47] = 9; // the schema format number, 1 to 4 in files SQLite writes
        else
            bytes.truncate(bytes.size() / 2);
        writeAll(file_, bytes);
    }
    // Taken before the journal opens the file, as the reference for the byte-by-byte comparison
    // with the copy kept aside.
    const QByteArray damagedBytes = readAll(file_);

    Lines diagnostics;
    UploadJournal journal(file_, diagnostics.sink());
    QVERIFY(journal.isOpen());
    QCOMPARE(diagnostics.lines.size(), std::size_t(1));
    const std::string& line = diagnostics.lines.front();
    QVERIFY2(line.find("damaged") != std::string::npos && line.find("kept as") != std::string::npos,
             line.c_str());
    const std::vector<fs::path> kept = keptAside(file_.parent_path());
    QCOMPARE(kept.size(), std::size_t(1));
    // The message has to carry the full path of the kept file, so that a person can find it.
    QVERIFY(line.find(kept.front().string()) != std::string::npos);
    QCOMPARE(readAll(kept.front()), damagedBytes);

    // The fresh journal works at once.
    QVERIFY(journal.uploaded(scope).empty());
    QVERIFY(journal.recordAccepted(scope, {photo("new.jpg"), digestOf("n"), 1}));
    // Shares the sink with the first journal, so the line count staying at 1 shows that the fresh
    // file was not itself judged damaged when opened again.
    UploadJournal reopened(file_, diagnostics.sink());
    QVERIFY(reopened.uploaded(scope).isUploaded(photo("new.jpg"), digestOf("n")));
    QCOMPARE(diagnostics.lines.size(), std::size_t(1));
}

// A file in the folder's place blocks creation even for root, which a folder without write
// permission would not. The journal must then stay usable as an object: writes return false and
// reads give an empty result.
void TestUploadJournal::unusableFolder() {
    // The data folder's place is taken by a file: nothing can be created there.
    const fs::path blocked = fs::path(dir_->path().toStdString()) / "blocked";
    writeAll(blocked, "x");
    Lines diagnostics;
    UploadJournal journal(blocked / UploadJournal::fileName, diagnostics.sink());
    QVERIFY(!journal.isOpen());
    QVERIFY(!journal.recordAccepted(scope, {photo("a.jpg"), digestOf("a"), 1}));
    QVERIFY(!journal.recordAccepted(scope, {photo("b.jpg"), digestOf("b"), 2}));
    QVERIFY(journal.uploaded(scope).empty());
    // Opening fails and two records are refused, yet a single line is reported; a long upload must
    // not repeat the message for each photo.
    QCOMPARE(diagnostics.lines.size(), std::size_t(1));
    QVERIFY(diagnostics.lines.front().find("not recorded") != std::string::npos);
    // The obstacle belongs to someone else, so it must be neither replaced nor altered.
    QCOMPARE(readAll(blocked), QByteArray("x"));
}

void TestUploadJournal::twoWritersShareOneFile() {
    // The app and the command line each hold a connection; each sees the other's rows at once.
    UploadJournal app(file_);
    UploadJournal cli(file_);
    for (int i = 0; i < 50; ++i) {
        // Even numbers go through app and odd ones through cli, 25 each. A count of 50 on either
        // connection therefore includes 25 rows written by the other.
        UploadJournal& writer = i % 2 ? cli : app;
        QVERIFY(writer.recordAccepted(
            scope, {photo("IMG_" + std::to_string(i) + ".jpg"), digestOf(std::to_string(i)), i}));
    }
    QCOMPARE(app.uploaded(scope).size(), std::size_t(50));
    QCOMPARE(cli.uploaded(scope).size(), std::size_t(50));

    // A writer that holds the file briefly makes the other wait, not fail.
    sqlite3* holder = nullptr;
    sqlite3_open(file_.c_str(), &holder);
    // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first write.
    // The lock is thus held before the thread starts and before app tries to record.
    sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    std::thread release([holder] {
        // Must stay shorter than the time the journal is willing to wait for a lock; a longer hold
        // would make recordAccepted fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    });
    const bool recorded = app.recordAccepted(scope, {photo("late.jpg"), digestOf("l"), 99});
    // Joined before anything is checked: a failing QVERIFY returns from the function, and
    // destroying a thread that is still joinable ends the process. It also ensures that the commit
    // is done before holder is closed.
    release.join();
    sqlite3_close(holder);
    QVERIFY(recorded);
    QVERIFY(cli.uploaded(scope).looksUploaded(photo("late.jpg")));
}

QTEST_GUILESS_MAIN(TestUploadJournal)
#include "tst_upload_journal.moc"
