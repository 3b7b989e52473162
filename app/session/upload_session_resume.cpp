// Resuming from the upload journal: what the journal holds of the listed photos for this event
// and account, and the journal every run records into.
#include "app/session/upload_session.h"

#include "app/journal/uploaded_photos.h"
#include "app/upload/journal_access.h"
#include "app/upload/worker_steps.h"

#include <QFileInfo>

#include <algorithm>

namespace snapvane::session {

int UploadSession::remainingCount() const {
    return std::max(0, photos_->count() - alreadyUploadedCount_ - unsendableListed_);
}

bool UploadSession::canUploadRemaining() const {
    return !progress_->uploading() && photos_->count() > 0 && alreadyUploadedCount_ > 0 &&
           remainingCount() > 0;
}

bool UploadSession::reportOffersRemaining() const {
    return lastRunInterrupted_ && !report_.summary.isEmpty() && canUploadRemaining();
}

void UploadSession::countUnsendable() {
    unsendableListed_ = 0;
    for (auto it = unsendable_.begin(); it != unsendable_.end();) {
        const QFileInfo file(it.key());
        // A file changed or gone since it was skipped may be a photo now.
        if (!file.exists() || file.size() != it->size || file.lastModified() != it->modified) {
            it = unsendable_.erase(it);
            continue;
        }
        const QString name = file.fileName();
        if (photos_->contains(file.filePath()) && !lookingUploaded_.contains(name)) {
            ++unsendableListed_;
            // A new listing still says why the file is not sent.
            photos_->markSkipped(name, it->reason);
        }
        ++it;
    }
}

QCoro::Task<> UploadSession::ensureJournalScope() {
    if (journalScope_ || !event_)
        co_return;
    QPointer<UploadSession> self(this);
    const std::int64_t eventId = event_->EtkinlikId;
    journal::JournalScope scope = co_await upload::currentJournalScope(eventId);
    if (self && !journalScope_)
        journalScope_ = std::move(scope);
}

void UploadSession::attachJournal(upload::UploadRun* run) {
    if (journalScope_) {
        run->setJournal(upload::sharedUploadJournal(), *journalScope_);
        return;
    }
    // The account comes from the keyring; it is there long before the first answer.
    [](QPointer<UploadSession> self, QPointer<upload::UploadRun> run) -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->ensureJournalScope();
        if (self && run && self->journalScope_)
            run->setJournal(upload::sharedUploadJournal(), *self->journalScope_);
    }(this, run);
}

void UploadSession::refreshResume() {
    [](QPointer<UploadSession> self) -> QCoro::Task<> {
        if (self)
            co_await self->refreshResumeTask();
    }(this);
}

QCoro::Task<> UploadSession::refreshResumeTask() {
    QPointer<UploadSession> self(this);
    const int serial = ++refreshSerial_;
    co_await ensureJournalScope();
    // A newer listing or run asked in the meantime; its answer counts.
    if (!self || serial != refreshSerial_)
        co_return;
    auto uploaded = std::make_shared<journal::UploadedPhotos>();
    QSet<QString> looking;
    if (journalScope_ && photos_->count() > 0) {
        *uploaded = upload::sharedUploadJournal()->uploaded(*journalScope_);
        // Metadata only: the bytes are compared when a photo's turn comes.
        for (const QString& photo : photos_->paths())
            if (uploaded->looksUploaded(upload::toPath(photo)))
                looking.insert(upload::fromPath(upload::toPath(photo).filename()));
    }
    uploaded_ = std::move(uploaded);
    lookingUploaded_ = std::move(looking);
    alreadyUploadedCount_ = int(lookingUploaded_.size());
    photos_->setUploadedNames(lookingUploaded_);
    countUnsendable();
    emit resumeChanged();
    emit resumeCounted();
}

} // namespace snapvane::session
