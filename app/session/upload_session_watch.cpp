// Keep watching: new photos of the folder join the list and are sent as they arrive, through
// the watch's own runs, which are shown like the session's own; a run of the session goes first.
#include "app/session/upload_session.h"

#include "app/upload/journal_access.h"
#include "app/upload/run_texts.h"
#include "app/upload/worker_steps.h"

namespace snapvane::session {

// Turning it on without a listed folder or an event changes nothing and emits nothing. Turning it
// off has no such condition, so clear() can call it at any time.
void UploadSession::setKeepWatching(bool on) {
    if (on == keepWatching_)
        return;
    if (on && (!folderChosen_ || folder_.isEmpty() || !event_))
        return;
    // Set before startWatching, whose handler for a stopping watch reads it to decide whether a
    // new one is still wanted.
    keepWatching_ = on;
    emit keepWatchingChanged();
    if (on)
        startWatching();
    else
        stopWatching();
    emit watchStatusChanged();
    keepAwakeWhileSending();
}

void UploadSession::startWatching() {
    // A watch still finishing its photo in flight goes on alone; the new one waits for it.
    QPointer<watch::WatchSession> previous = watch_;
    if (previous && previous->isStopping()) {
        // Both conditions can have changed by the time the old watch stops: watching may be off
        // again, or another watch may already be in place.
        connect(previous, &watch::WatchSession::stopped, this, [this] {
            if (keepWatching_ && !watch_)
                startWatching();
        });
        // The old watch keeps its connections, so its last photo still reaches the list and the
        // report, but the status line no longer reads from it.
        watch_ = nullptr;
        return;
    }
    auto* watch = new watch::WatchSession(event_, folder_, this);
    watch->setUploader(uploader_);
    watch->setSendDuplicates(sendDuplicates_);
    watch_ = watch;
    watch->setKnown(photos_->paths());
    // The session's own run goes first; new photos wait for its end.
    watch->setHeld(run_ && run_->running());
    // Connected before the scope is awaited, so a stop during that wait still reaches the handler
    // that deletes the watch.
    connectWatch(watch);
    // Starts once the journal's scope (the account beside the token) is read: photos the journal
    // holds for this event and account are never sent again.
    [](QPointer<watch::WatchSession> watch, std::int64_t eventId) -> QCoro::Task<> {
        // The lambda captures nothing on purpose: it is a temporary, and its captures would be
        // gone once the coroutine resumes. Parameters are copied into the coroutine's own frame
        // and stay valid.
        journal::JournalScope scope = co_await upload::currentJournalScope(eventId);
        // During the wait the watch may have been deleted, which makes the pointer null, or told
        // to stop; starting it then would undo the person's choice.
        if (!watch || watch->isStopping() || watch->isStopped())
            co_return;
        watch->setJournal(upload::sharedUploadJournal(), std::move(scope));
        watch->start();
    }(watch, event_->EtkinlikId);
}

// Watching has no end at which one report is written, so handlers that change the report emit
// reportChanged themselves, photo by photo.
void UploadSession::connectWatch(watch::WatchSession* watch) {
    connect(watch, &watch::WatchSession::photoFound, this, [this](const QString& path) {
        // The path may be in the list already, from the folder's listing or an earlier find;
        // appending it again would show the photo twice.
        if (!photos_->contains(path)) {
            photos_->append(path);
            emit photosChanged();
        }
        // A file judged while it was still being written may have been listed as no photo.
        if (report_.removeSkipped(upload::fromPath(upload::toPath(path).filename())))
            emit reportChanged();
    });
    connect(watch, &watch::WatchSession::photoVanished, this, [this](const QString& path) {
        if (photos_->remove(path))
            emit photosChanged();
        emit photoVanished(path);
    });
    connect(watch, &watch::WatchSession::notAPhoto, this, [this](const QString& path) {
        // The signal brings only a path, so a default PhotoSkip supplies the reason. The path is
        // cut to its file name, because the report and the list's marks go by name.
        addSkipped(upload::fromPath(upload::toPath(path).filename()), imaging::PhotoSkip{});
        emit reportChanged();
    });
    connect(watch, &watch::WatchSession::sendingChanged, this, &UploadSession::onWatchSending);
    connect(watch, &watch::WatchSession::photoSending, this, [this](const QString& name) {
        photos_->setSending(name);
        progress_->sending(name);
        emit photoSending(name);
    });
    connect(watch, &watch::WatchSession::photoAnswered, this, &UploadSession::onWatchAnswered);
    connect(watch, &watch::WatchSession::photoSkipped, this,
            [this](const QString& name, const imaging::PhotoSkip& skip) {
                addSkipped(name, skip);
                emit reportChanged();
            });
    connect(watch, &watch::WatchSession::photoInDoubt, this,
            [this](const upload::RunSummary::InDoubt& doubt) {
                report_.inDoubt.push_back(
                    {doubt.name, upload::RunReport::doubtText(doubt.why, text_)});
                emit reportChanged();
                emit photoInDoubt(doubt);
            });
    connect(watch, &watch::WatchSession::photoDuplicate, this,
            [this](const QString& name, const QString& uploadedAs) {
                addDuplicate(name, uploadedAs);
                emit reportChanged();
            });
    connect(watch, &watch::WatchSession::photoFailed, this,
            [this](const QString& name, const upload::RunFailure& failure) {
                // Replaces the error of an earlier photo, so the report shows the latest failure
                // only.
                report_.error = upload::RunReport::failureLine(name, failure, text_);
                emit reportChanged();
                emit photoFailed(name, failure);
            });
    connect(watch, &watch::WatchSession::countsChanged, this, [this] {
        // Outside its own sending the watch's count must not replace the number of photos left
        // that a run of the session shows.
        if (watch_ && watch_->isSending())
            progress_->watchWaiting(watch_->waiting());
        emit watchStatusChanged();
        keepAwakeWhileSending();
    });
    connect(watch, &watch::WatchSession::reachabilityChanged, this, [this] {
        emit watchStatusChanged();
        emit linkWaitChanged();
    });
    connect(watch, &watch::WatchSession::folderReadableChanged, this,
            [this](bool readable, const QString& reason) {
                emit watchStatusChanged();
                emit watchFolderReadableChanged(readable, reason);
            });
    connect(watch, &watch::WatchSession::stopped, this, [this, watch] {
        // The watch is still emitting this signal, so it can't be deleted right here.
        watch->deleteLater();
        // A newer watch may have taken its place, or startWatching may have cleared the pointer
        // already; only the watch that stopped is let go.
        if (watch_ == watch)
            watch_ = nullptr;
        emit watchStatusChanged();
        keepAwakeWhileSending();
        emit watchStopped();
    });
}

void UploadSession::stopWatching() {
    // The pointer is kept until the stopped signal comes, which lets the status line say that
    // watching is stopping while the last photo finishes.
    if (watch_)
        watch_->stop();
}

void UploadSession::onWatchSending(bool sending) {
    const bool runGoing = run_ && run_->running();
    // SendProgress knows no runs, so it is told here whether a run of the session is going while
    // watching begins or ends its sending.
    progress_->watchSending(sending, watch_ ? watch_->waiting() : 0, runGoing);
    if (!sending) {
        photos_->setSending({});
        emit watchStatusChanged();
    }
}

void UploadSession::onWatchAnswered(const upload::PhotoAnswer& answer) {
    if (!answer.response.BasariDurumu) {
        addRefused(answer.name, QString::fromStdString(answer.response.Mesaj));
        emit reportChanged();
    } else {
        photos_->markUploaded(answer.name);
    }
    // Called for accepted and refused photos alike, since either way the photo is no longer
    // waiting.
    progress_->watchAnswered(watch_ ? watch_->waiting() : 0);
    emit photoAnswered(answer);
}

// The session's run comes before the watch. waitingForLink() is true only while run_ exists, so
// the run needs no check of its own; with neither a run waiting nor a watch, a default state is
// returned.
upload::LinkState UploadSession::link() const {
    if (waitingForLink())
        return run_->link();
    return watch_ ? watch_->link() : upload::LinkState();
}

bool UploadSession::serviceUnreachable() const {
    return waitingForLink() || (watch_ && watch_->link().down());
}

QString UploadSession::statusText() const {
    if (!waitingForLink())
        return watchStatusText();
    // Names the photo that waits, taken from progress; the watch's own wait is worded with an
    // empty name.
    return upload::linkWaitText(run_->link(), progress_->currentFileName(), text_);
}

QString UploadSession::watchStatusText() const {
    if (!watch_)
        return {};
    // The order decides which text wins when several apply: a watch that is stopping while the
    // link is down still shows the wait for the link.
    if (watch_->link().down())
        return upload::linkWaitText(watch_->link(), {}, text_);
    if (!watch_->folderReadable())
        return text("uploadView.watchFolderUnreadable");
    if (watch_->isStopping())
        return text("uploadView.watchStopping");
    // Each arg() fills the lowest numbered place left in the text, so with 3 waiting and 12
    // accepted, %1 becomes 3 and %2 becomes 12. Translations have to keep that numbering.
    return text("uploadView.watching").arg(watch_->waiting()).arg(watch_->accepted());
}

} // namespace snapvane::session
