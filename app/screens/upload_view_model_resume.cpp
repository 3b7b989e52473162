// Resuming from the upload journal: what the Listed form and the end report offer, and the
// journal every run records into.
#include "app/screens/upload_view_model.h"

#include "app/journal/uploaded_photos.h"
#include "app/upload/journal_access.h"
#include "app/upload/worker_steps.h"

#include <QCoroTask>

namespace snapvane::screens {

QString UploadViewModel::alreadyUploadedText() const {
    return text("uploadView.alreadyUploaded").arg(alreadyUploadedCount_);
}

QString UploadViewModel::uploadRemainingText() const {
    return text("uploadView.uploadRemaining").arg(remainingCount());
}

bool UploadViewModel::canUploadRemaining() const {
    return !uploading_ && photoModel_->count() > 0 && alreadyUploadedCount_ > 0 &&
           remainingCount() > 0;
}

bool UploadViewModel::reportOffersRemaining() const {
    return lastRunInterrupted_ && !runSummary_.isEmpty() && canUploadRemaining();
}

void UploadViewModel::startUploadRemaining() {
    startRun(true);
}

QCoro::Task<> UploadViewModel::ensureJournalScope() {
    if (journalScope_ || !eventModel_)
        co_return;
    QPointer<UploadViewModel> self(this);
    const std::int64_t eventId = eventModel_->EtkinlikId;
    journal::JournalScope scope = co_await upload::currentJournalScope(eventId);
    if (self && !journalScope_)
        journalScope_ = std::move(scope);
}

void UploadViewModel::attachJournal(upload::UploadRun* run) {
    if (journalScope_) {
        run->setJournal(upload::sharedUploadJournal(), *journalScope_);
        return;
    }
    // The account comes from the keyring; it is there long before the first answer.
    [](QPointer<UploadViewModel> self, QPointer<upload::UploadRun> run) -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->ensureJournalScope();
        if (self && run && self->journalScope_)
            run->setJournal(upload::sharedUploadJournal(), *self->journalScope_);
    }(this, run);
}

void UploadViewModel::refreshResume() {
    [](QPointer<UploadViewModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->refreshResumeTask();
    }(this);
}

QCoro::Task<> UploadViewModel::refreshResumeTask() {
    QPointer<UploadViewModel> self(this);
    const int serial = ++refreshSerial_;
    co_await ensureJournalScope();
    // A newer listing or run asked in the meantime; its answer counts.
    if (!self || serial != refreshSerial_)
        co_return;
    auto uploaded = std::make_shared<journal::UploadedPhotos>();
    QSet<QString> looking;
    if (journalScope_ && photoModel_->count() > 0) {
        *uploaded = upload::sharedUploadJournal()->uploaded(*journalScope_);
        // Metadata only: the bytes are compared when a photo's turn comes.
        for (const QString& photo : photoModel_->paths())
            if (uploaded->looksUploaded(upload::toPath(photo)))
                looking.insert(upload::fromPath(upload::toPath(photo).filename()));
    }
    uploaded_ = std::move(uploaded);
    lookingUploaded_ = std::move(looking);
    alreadyUploadedCount_ = int(lookingUploaded_.size());
    photoModel_->setUploadedNames(lookingUploaded_);
    emit resumeChanged();
    emit resumeCounted();
}

} // namespace snapvane::screens
