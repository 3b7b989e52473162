/*
 * Tracks photos whose request went out but whose outcome is not yet recorded. The public methods
 * hand their SQL as a lambda to write(), which takes the mutex, opens the journal when needed and
 * retries after damage. A mark is put down before sending; afterwards it is deleted together with
 * the accepted row, turned into a doubt, or forgotten.
 */
#include "app/journal/upload_journal.h"

#include "app/journal/sqlite_support.h"

namespace snapvane::journal {

using namespace detail;

template <typename Change>
bool UploadJournal::write(const std::string& what, Change change) {
    // mutex_ is not recursive and stays locked while `change` runs, so `change` must not call
    // isOpen(), uploaded() or another method that locks.
    const std::lock_guard lock(mutex_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!db_ && !open())
            return false;
        try {
            change();
            return true;
        } catch (const SqliteError& e) {
            // Only damage earns the second pass: setAside() has closed db_, so the loop opens the
            // journal again and runs `change` from its start. Other errors, such as a lock held
            // too long by another process, are reported and end the call.
            if (!e.damaged()) {
                report("upload journal: " + what + ": " + e.what());
                return false;
            }
            setAside(e.what());
        }
    }
    return false;
}

// Takes no lock and opens nothing: the caller must hold mutex_ with db_ open. recordAccepted()
// calls it inside its own transaction, where going through write() would lock the mutex twice.
// Deleting a mark that does not exist is no error.
void UploadJournal::removeMark(const JournalScope& scope, const std::string& fileName) {
    Statement remove(db_, "DELETE FROM photo_mark WHERE service = ?1 AND account = ?2 AND "
                          "event_id = ?3 AND file_name = ?4");
    remove.bind(1, scope.service).bind(2, scope.account).bind(3, scope.eventId).bind(4, fileName);
    remove.step();
}

bool UploadJournal::markOnItsWay(const JournalScope& scope, const PhotoMark& mark) {
    return write(mark.file.name + " not marked as on its way", [&] {
        Transaction transaction(db_);
        // The update comes before the insert, or the new mark would be put in doubt too. With
        // a.jpg still at in_doubt 0, marking b.jpg sets a.jpg to 1 and then adds b.jpg with 0.
        Statement earlier(db_, "UPDATE photo_mark SET in_doubt = 1 WHERE service = ?1 AND "
                               "account = ?2 AND event_id = ?3 AND in_doubt = 0");
        earlier.bind(1, scope.service).bind(2, scope.account).bind(3, scope.eventId);
        earlier.step();
        // The key is scope plus file name, so sending a photo in doubt again replaces its row with
        // the new size, time and digest and resets in_doubt to 0.
        Statement insert(db_, "INSERT OR REPLACE INTO photo_mark (service, account, event_id, "
                              "file_name, file_size, modified_ns, sha256, count_before, "
                              "in_doubt, marked_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9)");
        insert.bind(1, scope.service)
            .bind(2, scope.account)
            .bind(3, scope.eventId)
            .bind(4, mark.file.name)
            .bind(5, mark.file.size)
            .bind(6, mark.file.modifiedNs)
            .bind(7, mark.sha256);
        // NULL keeps an unknown count apart from a known count of 0; marks() turns it back into
        // nullopt.
        if (mark.countBefore)
            insert.bind(8, *mark.countBefore);
        else
            insert.bindNull(8);
        insert.bind(9, utcNow("%Y-%m-%dT%H:%M:%SZ"));
        insert.step();
        transaction.commit();
    });
}

bool UploadJournal::markInDoubt(const JournalScope& scope, const std::string& fileName) {
    return write(fileName + " not marked as in doubt", [&] {
        // An update that matches no row still succeeds, so true does not prove that a mark
        // existed.
        Statement update(db_, "UPDATE photo_mark SET in_doubt = 1 WHERE service = ?1 AND "
                              "account = ?2 AND event_id = ?3 AND file_name = ?4");
        update.bind(1, scope.service).bind(2, scope.account).bind(3, scope.eventId).bind(4, fileName);
        update.step();
    });
}

bool UploadJournal::forgetMark(const JournalScope& scope, const std::string& fileName) {
    return write(fileName + " mark not removed", [&] { removeMark(scope, fileName); });
}

std::vector<PhotoMark> UploadJournal::marks(const JournalScope& scope) {
    std::vector<PhotoMark> found;
    const bool read = write("cannot read the photos on their way", [&] {
        // marked_at has whole seconds only, so file_name settles the order of marks made within
        // the same second.
        Statement select(db_, "SELECT file_name, file_size, modified_ns, sha256, count_before, "
                              "in_doubt FROM photo_mark WHERE service = ?1 AND account = ?2 AND "
                              "event_id = ?3 ORDER BY marked_at, file_name");
        select.bind(1, scope.service).bind(2, scope.account).bind(3, scope.eventId);
        while (select.step()) {
            PhotoMark mark{{select.text(0), select.integer(1), select.integer(2)},
                           select.text(3),
                           std::nullopt,
                           select.integer(5) != 0};
            if (!select.isNull(4))
                mark.countBefore = select.integer(4);
            found.push_back(std::move(mark));
        }
    });
    // The caller gets an empty list both for a failed read and for a scope without marks.
    if (!read)
        found.clear();
    return found;
}

} // namespace snapvane::journal
