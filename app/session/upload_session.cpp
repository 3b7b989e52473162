/*
 * Sends one folder's photos: it lists them, builds an upload run over them and turns the run's
 * signals into marks on the photo list, progress and report rows. Runs are made in beginRun;
 * startRun, sendAgain and sendDuplicates only choose its photos and flags. Signals then arrive
 * through connectRun until onRunFinished completes the report and asks the journal again. Watching
 * writes to the same list, report and progress, so it is held from before a run starts until that
 * run's report is out.
 */
#include "app/session/upload_session.h"

#include "app/journal/uploaded_photos.h"
#include "app/upload/journal_access.h"
#include "app/upload/photo_listing.h"
#include "app/upload/run_texts.h"
#include "app/upload/service_uploader.h"
#include "app/upload/worker_steps.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>

namespace snapvane::session {

// The models, the progress and the inhibitor are children of this object and go with it. The
// time-left lambda reads the member text_ at each call, since the parameter has been moved from by
// then.
UploadSession::UploadSession(upload::TextLookup text, QObject* parent)
    : QObject(parent), uploader_(std::make_shared<upload::ServiceUploader>()),
      text_(std::move(text)), photos_(new upload::PhotoListModel(this)),
      progress_(new SendProgress(
          [this](SendProgress::TimeLeft left) { return upload::timeLeftText(left, text_); }, this)),
      refusedRows_(new upload::ReportRowsModel(this)),
      skippedRows_(new upload::ReportRowsModel(this)),
      inDoubtRows_(new upload::ReportRowsModel(this)),
      settledRows_(new upload::ReportRowsModel(this)),
      duplicateRows_(new upload::ReportRowsModel(this)),
      inhibitor_(new power::SleepInhibitor(QStringLiteral("Snapvane"), this)) {
    photos_->setTextLookup(text_);
    // Made first, so the rows are current when others hear of the change.
    connect(this, &UploadSession::reportChanged, this, [this] {
        refusedRows_->follow(report_.refused);
        skippedRows_->follow(report_.skipped);
        inDoubtRows_->follow(report_.inDoubt);
        settledRows_->follow(report_.settled);
        duplicateRows_->follow(report_.duplicates);
    });
    // statusText and its neighbours have statusChanged as their notify signal but are built from
    // the watch and the link wait. Forwarding both signals here spares every place that emits one
    // of them from emitting statusChanged too.
    connect(this, &UploadSession::watchStatusChanged, this, &UploadSession::statusChanged);
    connect(this, &UploadSession::linkWaitChanged, this, &UploadSession::statusChanged);
}

UploadSession::~UploadSession() {
    // Child objects are deleted after this body, so the inhibitor still exists here.
    inhibitor_->release();
}

// Works the answer out afresh from the run and the watch, so callers need not pair a hold with a
// release; they call it after any change to either. A watch with nothing waiting lets the machine
// sleep.
void UploadSession::keepAwakeWhileSending() {
    const bool sending =
        (run_ && run_->running()) || (watch_ && !watch_->isStopped() && watch_->waiting() > 0);
    if (!sending) {
        inhibitor_->release();
        return;
    }
    const QString event =
        event_ ? QString::fromStdString(event_->EtkinlikBaslik) : QStringLiteral("-");
    inhibitor_->hold(text("uploadView.keepAwakeReason").arg(event));
}

// ---- the folder ----

std::optional<upload::RunFailure> UploadSession::useFolder(const QString& folder) {
    // Set before the listing, so the name stays even when listing fails; folderChosen_ is false
    // then.
    folder_ = folder;
    emit folderChanged();

    std::vector<std::filesystem::path> listed;
    try {
        listed = upload::listPhotos(upload::toPath(folder));
    } catch (const std::filesystem::filesystem_error& error) {
        // A new folder must not leave the last one's list showing under its name.
        if (folderChosen_)
            clear();
        // This handler has to stand before the one for std::exception, its base class, which would
        // otherwise catch the error first. The error code's message gives the system's reason
        // alone, as the folder is passed beside it.
        return upload::RunFailure{upload::RunFailure::Step::listing, folder,
                                  QString::fromStdString(error.code().message())};
    } catch (const std::exception& error) {
        if (folderChosen_)
            clear();
        return upload::RunFailure{upload::RunFailure::Step::listing, folder,
                                  QString::fromUtf8(error.what())};
    }
    // Stays at the listing's count when watching appends photos later, so it can fall below
    // photos_->count(). A plain Upload stops after this number.
    totalPhotos_ = static_cast<int>(listed.size());
    emit totalPhotosChanged();
    progress_->listed(totalPhotos_);

    QStringList paths;
    for (const std::filesystem::path& photo : listed)
        paths << upload::fromPath(photo);
    photos_->reset(paths);
    folderChosen_ = true;
    emit photosChanged();
    emit folderChosenChanged();
    refreshResume();
    return std::nullopt;
}

// Ends watching before the list is emptied. The folder's name is kept, and the refresh at the end
// finds no photos, which brings the already uploaded count down to 0.
void UploadSession::clear() {
    setKeepWatching(false);
    photos_->reset({});
    folderChosen_ = false;
    emit photosChanged();
    emit folderChosenChanged();
    refreshResume();
}

// ---- the run ----

void UploadSession::setCancelRequested(bool requested) {
    if (cancelRequested_ == requested)
        return;
    // The run reads this flag through the check given in beginRun, so it is set before the wait is
    // woken; a wait woken earlier would find no request.
    cancelRequested_ = requested;
    emit cancelRequestedChanged();
    // A photo waiting for the link stops waiting now.
    if (requested && run_)
        run_->wakeLinkWait();
}

void UploadSession::requestCancel() {
    // The flag is read by the session's own runs. Set while only watching sends, it would stay up
    // and cancel the next run at its first photo, so watching is turned off instead.
    if (watch_ && watch_->isSending() && !(run_ && run_->running())) {
        setKeepWatching(false);
        return;
    }
    setCancelRequested(true);
}

void UploadSession::dismissReport() {
    lastRunInterrupted_ = false;
    emit resumeChanged();
    report_.clear();
    emit reportChanged();
}

// Changes the report without emitting reportChanged, as addSkipped and addDuplicate do. The caller
// emits it: a run once at its end, watching after each photo.
void UploadSession::addRefused(const QString& name, const QString& message) {
    report_.refused.push_back({name, message});
    photos_->markRefused(name, message);
}

void UploadSession::addSkipped(const QString& name, const imaging::PhotoSkip& skip) {
    const QString reason = upload::skipReasonText(skip, text_);
    report_.skipped.push_back({name, reason});
    photos_->markSkipped(name, reason);
    const QFileInfo file(QDir(folder_).filePath(name));
    // Size and modified time identify the file as it was judged. If it was skipped at 4096 bytes
    // and has 9000 later, countUnsendable drops the entry and the file counts as remaining again.
    unsendable_.insert(file.filePath(), {file.size(), file.lastModified(), reason});
    emit photoSkipped(name, reason);
}

void UploadSession::sendAgain() {
    if (!uploaded_)
        return;
    // Raised just for this call: beginRun copies it into the new run before returning, so lowering
    // it afterwards does not affect that run, and later runs start without it.
    sendInDoubt_ = true;
    startRun(true);
    sendInDoubt_ = false;
}

// Marks the row as skipped but leaves unsendable_ alone, because the file itself can be sent;
// countUnsendable therefore does not take it off the remaining count.
void UploadSession::addDuplicate(const QString& name, const QString& uploadedAs) {
    const QString detail = upload::uploadedAsText(uploadedAs, text_);
    report_.duplicates.push_back({name, detail});
    photos_->markSkipped(name, detail);
    emit photoDuplicate(name, uploadedAs);
}

bool UploadSession::reportOffersDuplicates() const {
    return !report_.duplicates.empty() && !progress_->uploading() && !folder_.isEmpty();
}

void UploadSession::startRun(bool remaining) {
    // Upload remaining needs the journal's answer about the listed photos.
    if (remaining && !uploaded_)
        return;
    beginRun(remaining, std::nullopt);
}

void UploadSession::sendDuplicates() {
    if (!reportOffersDuplicates())
        return;
    // The paths are collected first because beginRun clears the report they come from.
    std::vector<std::filesystem::path> photos;
    for (const upload::RunReport::Row& row : report_.duplicates)
        photos.push_back(upload::toPath(QDir(folder_).filePath(row.name)));
    beginRun(false, std::move(photos));
}

void UploadSession::beginRun(bool remaining,
                             std::optional<std::vector<std::filesystem::path>> only) {
    // Progress is fed by watching as well, so this also turns a run away while a watch is sending.
    if (progress_->uploading() || folder_.isEmpty())
        return;
    remainingRun_ = remaining;
    lastRunInterrupted_ = false;
    emit resumeChanged();
    report_.clear();
    emit reportChanged();

    // Deleted later rather than at once, in case one of the old run's signals is still being
    // delivered.
    if (run_)
        run_->deleteLater();
    run_ = new upload::UploadRun(event_, upload::toPath(folder_), uploader_, this);
    if (only) {
        // The person chose to send these copies: nothing else goes, and none is passed over.
        const int count = int(only->size());
        progress_->runStarted(count, true);
        // The count was taken above because the vector's content is unspecified after this move.
        run_->setPhotos(std::move(*only));
        run_->setStopAfter(count);
        run_->setSendDuplicates(true);
    } else if (remaining) {
        // Over the photos not yet accepted; one that only looks uploaded joins the count when
        // its bytes turn out to differ, so the run goes to the end of the list.
        progress_->runStarted(remainingCount(), false);
        // With 100 photos listed, 60 that look uploaded and 2 known to be skipped, the run starts
        // with a count of 38. If one of the 60 differs after all, it is sent and runGrew is told.
        run_->setAlreadyUploaded(uploaded_);
        run_->setSendInDoubt(sendInDoubt_);
    } else {
        // The count of the folder choice ends the run, as the bar and uploads left assume.
        progress_->runStarted(totalPhotos_, true);
        run_->setStopAfter(totalPhotos_);
    }
    // Read afresh: what watching sent since the last count is known too.
    run_->setAcceptedPhotos(journalScope_
                                ? std::make_shared<const journal::UploadedPhotos>(
                                      upload::sharedUploadJournal()->uploaded(*journalScope_))
                                : uploaded_);
    if (sendDuplicates_)
        run_->setSendDuplicates(true);
    // The default of -1 leaves the run its own setting; 0 is a real value and is passed on.
    if (lookahead_ >= 0)
        run_->setLookahead(lookahead_);
    // If the journal's scope is not known yet, the journal is attached later, after the run has
    // started.
    attachJournal(run_);
    run_->setCancelCheck([this] { return cancelRequested_; });
    linkRetry_.reset();
    run_->setLinkRetry(linkRetry_);
    photos_->clearOutcomes();
    connectRun(run_);
    // Held before the run starts, so that photos arriving from now on wait; onRunFinished lets
    // them go.
    if (watch_)
        watch_->setHeld(true);
    run_->start();
    keepAwakeWhileSending();
}

void UploadSession::connectRun(upload::UploadRun* run) {
    connect(run, &upload::UploadRun::linkWaitChanged, this, &UploadSession::linkWaitChanged);
    connect(run, &upload::UploadRun::sending, this, [this](const QString& name) {
        photos_->setSending(name);
        // Such a photo was left out of remainingCount when the run began, so the total has to grow
        // before it is shown as being sent.
        if (remainingRun_ && lookingUploaded_.contains(name))
            progress_->runGrew(run_ ? run_->completed() : 0);
        progress_->sending(name);
        emit photoSending(name);
    });
    connect(run, &upload::UploadRun::answered, this, [this](const upload::PhotoAnswer& answer) {
        // A refused photo counts for the progress, but it is not uploaded: the user is told.
        if (answer.response.BasariDurumu)
            photos_->markUploaded(answer.name);
        else
            addRefused(answer.name, QString::fromStdString(answer.response.Mesaj));
        emit photoAnswered(answer);
    });
    connect(run, &upload::UploadRun::photoSkipped, this, &UploadSession::addSkipped);
    connect(run, &upload::UploadRun::photoInDoubt, this, &UploadSession::photoInDoubt);
    connect(run, &upload::UploadRun::photoDuplicate, this, &UploadSession::addDuplicate);
    connect(run, &upload::UploadRun::sendProgress, this, &UploadSession::onSendProgress);
    connect(run, &upload::UploadRun::photoDone, this, &UploadSession::onPhotoDone);
    connect(run, &upload::UploadRun::finished, this, &UploadSession::onRunFinished);
}

void UploadSession::onPhotoDone(int completed) {
    // With a total of 38 and 12 completed, the time left is worked out for 26 photos.
    const int left = progress_->runTotal() - completed;
    progress_->photoDone(completed, run_ ? run_->timeLeft(left) : std::nullopt);
    emit photoCompleted(completed);
}

void UploadSession::onSendProgress(const QString& name, qint64 sent, qint64 total) {
    if (!run_)
        return;
    // The throttle in bytesSent decides for the list and the signal too, so all three move
    // together. The last byte is passed as such so that the end of a photo can be told from an
    // ordinary step.
    if (!progress_->bytesSent(run_->completed(), run_->sentShare(), sent >= total,
                              run_->timeLeft(progress_->uploadsLeft())))
        return;
    // A total of 0 would divide by zero. With 300 of 1200 bytes sent, the row gets 0.25.
    if (total > 0)
        photos_->setSendProgress(name, double(sent) / double(total));
    emit sendProgress(name, sent, total);
}

void UploadSession::onRunFinished() {
    if (!run_)
        return;
    // Copied because the next beginRun deletes the run, while lastSummary() must still answer; the
    // reference below points at this copy.
    lastSummary_ = run_->summary();
    const upload::RunSummary& summary = lastSummary_;
    const bool wasCancelRequested = cancelRequested_;
    photos_->setSending({});
    // The flag is cleared only when the run stopped for it; set during the last photo, it stops
    // the next run at its first photo.
    if (summary.end == upload::RunSummary::End::cancelled)
        cancelRequested_ = false;
    report_.end(summary, folder_, text_);
    lastRunInterrupted_ = summary.end != upload::RunSummary::End::finished;
    // Comes before reportChanged, since reportOffersDuplicates is false for as long as progress
    // says photos are being sent.
    progress_->runEnded(false);
    if (wasCancelRequested != cancelRequested_)
        emit cancelRequestedChanged();
    const bool clean = summary.end == upload::RunSummary::End::finished &&
                       summary.refused.empty() && summary.skipped.empty() &&
                       summary.duplicates.empty();
    emit reportChanged();
    // The journal now holds this run's photos too.
    refreshResume();
    emit runEnded(clean);
    // Photos that arrived during the run go now.
    if (watch_)
        watch_->setHeld(false);
    // Asked after the watch is let go, so photos waiting there keep the machine awake without a
    // gap.
    keepAwakeWhileSending();
}

} // namespace snapvane::session
