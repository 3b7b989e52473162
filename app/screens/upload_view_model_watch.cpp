// The upload screen's "Keep watching": new photos of the chosen folder join the grid and are
// sent as they arrive, through the watch's own runs, which the screen shows like its own.
#include "app/screens/upload_view_model.h"

#include "app/upload/journal_access.h"
#include "app/upload/run_texts.h"

#include <QVariantMap>

namespace snapvane::screens {

using upload::fromPath;

// Turning on does nothing without a chosen folder and an event, and then no signal goes out.
// keepWatching_ is set before startWatching() runs, since a start put off behind a stopping watch
// checks that flag later.
void UploadViewModel::setKeepWatching(bool on) {
    if (on == keepWatching_)
        return;
    if (on && (!folderChosen_ || sourceFolder_.isEmpty() || !eventModel_))
        return;
    keepWatching_ = on;
    emit keepWatchingChanged();
    if (on)
        startWatching();
    else
        stopWatching();
    emit watchStatusChanged();
}

// Chooses what a cancel applies to. When only the watch is sending, watching is turned off as a
// whole; otherwise, and also when both are sending, the cancel flag is set and the watch goes on.
void UploadViewModel::requestCancel() {
    if (watch_ && watch_->isSending() && !(run_ && run_->running())) {
        setKeepWatching(false);
        return;
    }
    setCancelRequested(true);
}

void UploadViewModel::startWatching() {
    // A watch still finishing its photo in flight goes on alone; the new one waits for it.
    QPointer<watch::WatchSession> previous = watch_;
    if (previous && previous->isStopping()) {
        // The flag is tested again because watching may have been turned off during the wait, and
        // watch_ because another session may have been started by then. Clearing watch_ below is
        // what lets this handler start one.
        connect(previous, &watch::WatchSession::stopped, this, [this] {
            if (keepWatching_ && !watch_)
                startWatching();
        });
        watch_ = nullptr;
        return;
    }
    auto* watch = new watch::WatchSession(eventModel_, sourceFolder_, this);
    watch_ = watch;
    watch->setKnown(photoModel_->paths());
    // The screen's own run goes first; new photos wait for its end.
    watch->setHeld(run_ && run_->running());
    // The path may be in the grid already, so it is appended only when absent.
    connect(watch, &watch::WatchSession::photoFound, this, [this](const QString& path) {
        if (!photoModel_->contains(path)) {
            photoModel_->append(path);
            emit photosChanged();
        }
        // A file judged while it was still being written may have been listed as no photo.
        const QString name = fromPath(upload::toPath(path).filename());
        // Skip entries hold only a file name, so the path is cut down to its name for the
        // comparison. If a.jpg was listed as no photo and is now found, its entry goes, the size
        // falls from 1 to 0 and reportChanged is emitted; with no such entry there is no signal.
        const auto before = skippedPhotos_.size();
        skippedPhotos_.removeIf([&](const QVariant& entry) {
            return entry.toMap().value(QStringLiteral("name")).toString() == name;
        });
        if (skippedPhotos_.size() != before)
            emit reportChanged();
    });
    connect(watch, &watch::WatchSession::photoVanished, this, [this](const QString& path) {
        if (photoModel_->remove(path))
            emit photosChanged();
    });
    connect(watch, &watch::WatchSession::notAPhoto, this, [this](const QString& path) {
        const QString name = fromPath(upload::toPath(path).filename());
        // A default PhotoSkip gives the reason here. Unlike a photo skipped during sending, this
        // file gets a report entry but no mark in photoModel_.
        skippedPhotos_ << QVariantMap{
            {QStringLiteral("name"), name},
            {QStringLiteral("reason"),
             upload::skipReasonText(imaging::PhotoSkip{},
                                    [this](const char* key) { return text(key); })}};
        emit reportChanged();
    });
    connect(watch, &watch::WatchSession::sendingChanged, this, &UploadViewModel::onWatchSending);
    connect(watch, &watch::WatchSession::photoSending, this, [this](const QString& name) {
        photoModel_->setSending(name);
        currentFileName_ = name;
        emit currentFileNameChanged();
    });
    connect(watch, &watch::WatchSession::photoAnswered, this, &UploadViewModel::onWatchAnswered);
    connect(watch, &watch::WatchSession::photoSkipped, this,
            [this](const QString& name, const imaging::PhotoSkip& skip) {
                const QString reason =
                    upload::skipReasonText(skip, [this](const char* key) { return text(key); });
                skippedPhotos_ << QVariantMap{{QStringLiteral("name"), name},
                                              {QStringLiteral("reason"), reason}};
                photoModel_->markSkipped(name, reason);
                emit reportChanged();
            });
    connect(watch, &watch::WatchSession::photoFailed, this,
            [this](const QString& name, const upload::RunFailure& failure) {
                // Only the latest failure is kept, as each one overwrites runError_. The
                // three-argument arg() fills all places in one pass, so a "%3" inside a file name
                // is not taken for a place.
                runError_ = QStringLiteral("%1 %2: %3")
                                .arg(text("uploadView.uploadFailed"), name,
                                     upload::failureText(
                                         failure, [this](const char* key) { return text(key); }));
                emit reportChanged();
            });
    connect(watch, &watch::WatchSession::countsChanged, this, [this] {
        // Counts from an idle watch must not overwrite uploadsLeft_. The status is refreshed in
        // either case, because its text contains waiting() and accepted().
        if (watch_ && watch_->isSending()) {
            uploadsLeft_ = watch_->waiting();
            emit uploadsLeftChanged();
        }
        emit watchStatusChanged();
    });
    connect(watch, &watch::WatchSession::reachabilityChanged, this,
            &UploadViewModel::watchStatusChanged);
    connect(watch, &watch::WatchSession::folderReadableChanged, this,
            &UploadViewModel::watchStatusChanged);
    connect(watch, &watch::WatchSession::stopped, this, [this, watch] {
        // The session is still emitting this signal, so it is deleted later from the event loop
        // rather than here. watch_ is cleared only if it still points to this session; a newer one
        // may have taken its place.
        watch->deleteLater();
        if (watch_ == watch)
            watch_ = nullptr;
        emit watchStatusChanged();
        emit watchStopped();
    });
    // Comes before the start below, so receivers connected directly get the session before it
    // runs.
    emit watchCreated(watch);
    // Starts once the journal's scope (the account beside the token) is read: photos the journal
    // holds for this event and account are never sent again.
    [](QPointer<watch::WatchSession> watch, std::int64_t eventId) -> QCoro::Task<> {
        // The event id and the guarded pointer are parameters, which are copied into the coroutine
        // frame. Captures would be lost with the temporary lambda at the end of the statement,
        // while the coroutine may still be waiting here.
        journal::JournalScope scope = co_await upload::currentJournalScope(eventId);
        // During the wait the session may have been deleted, which makes the QPointer null, or
        // told to stop; starting it then would undo the stop.
        if (!watch || watch->isStopping() || watch->isStopped())
            co_return;
        watch->setJournal(upload::sharedUploadJournal(), std::move(scope));
        watch->start();
    }(watch, eventModel_->EtkinlikId);
}

// watch_ stays set until the session emits stopped, so the status text can still report that it is
// stopping.
void UploadViewModel::stopWatching() {
    if (watch_)
        watch_->stop();
}

// Opens and closes a batch of the watch on the same progress fields the screen displays. A start
// resets the counters, and uploading_ is signalled only when its value changes.
void UploadViewModel::onWatchSending(bool sending) {
    if (sending) {
        watchBatchDone_ = 0;
        progress_ = 0;
        uploadsLeft_ = watch_ ? watch_->waiting() : 0;
        if (!uploading_) {
            uploading_ = true;
            emit uploadingChanged();
        }
        emit progressChanged();
        emit uploadsLeftChanged();
        return;
    }
    progress_ = 0;
    photoModel_->setSending({});
    emit progressChanged();
    // The screen's own run may still be going when the watch's batch ends; uploading_ then has to
    // stay true.
    if (uploading_ && !(run_ && run_->running())) {
        uploading_ = false;
        emit uploadingChanged();
    }
    emit watchStatusChanged();
}

void UploadViewModel::onWatchAnswered(const upload::PhotoAnswer& answer) {
    if (!answer.response.BasariDurumu) {
        const QString message = QString::fromStdString(answer.response.Mesaj);
        refusedPhotos_ << QVariantMap{{QStringLiteral("name"), answer.name},
                                      {QStringLiteral("message"), message}};
        photoModel_->markRefused(answer.name, message);
        emit reportChanged();
    } else {
        photoModel_->markUploaded(answer.name);
    }
    // Refused photos count as done too, since they were answered; skipped and failed ones do not
    // pass through here. The increment comes before the division, so the divisor is at least 1.
    // With 1 done and 3 waiting progress is 0.25. Photos arriving in mid-batch can lower it: 2
    // done and 2 waiting give 0.5, but 3 done and 5 waiting give 0.375.
    ++watchBatchDone_;
    const int waiting = watch_ ? watch_->waiting() : 0;
    progress_ = double(watchBatchDone_) / double(watchBatchDone_ + waiting);
    emit progressChanged();
}

bool UploadViewModel::serviceUnreachable() const {
    return watch_ && watch_->unreachableSince().isValid();
}

// The first state that applies wins, so an unreachable service hides an unreadable folder, and
// both hide that the watch is stopping.
QString UploadViewModel::watchStatusText() const {
    if (!watch_)
        return {};
    if (watch_->unreachableSince().isValid()) {
        const QDateTime next = watch_->nextAttempt();
        return text("uploadView.serviceUnreachable")
            .arg(watch_->unreachableSince().time().toString(QStringLiteral("HH:mm:ss")),
                 next.isValid() ? next.time().toString(QStringLiteral("HH:mm:ss"))
                                : text("uploadView.retryingNow"));
    }
    if (!watch_->folderReadable())
        return text("uploadView.watchFolderUnreadable");
    if (watch_->isStopping())
        return text("uploadView.watchStopping");
    return text("uploadView.watching").arg(watch_->waiting()).arg(watch_->accepted());
}

} // namespace snapvane::screens
