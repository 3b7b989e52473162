#include "app/session/upload_session.h"

#include "app/upload/photo_listing.h"
#include "app/upload/run_texts.h"
#include "app/upload/service_uploader.h"
#include "app/upload/worker_steps.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>

namespace snapvane::session {

UploadSession::UploadSession(upload::TextLookup text, QObject* parent)
    : QObject(parent), uploader_(std::make_shared<upload::ServiceUploader>()),
      text_(std::move(text)), photos_(new upload::PhotoListModel(this)),
      inhibitor_(new power::SleepInhibitor(QStringLiteral("Snapvane"), this)) {
    photos_->setTextLookup(text_);
}

UploadSession::~UploadSession() {
    inhibitor_->release();
}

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
    folder_ = folder;
    emit folderChanged();

    std::vector<std::filesystem::path> listed;
    try {
        listed = upload::listPhotos(upload::toPath(folder));
    } catch (const std::filesystem::filesystem_error& error) {
        // A new folder must not leave the last one's list showing under its name.
        if (folderChosen_)
            clear();
        return upload::RunFailure{upload::RunFailure::Step::listing, folder,
                                  QString::fromStdString(error.code().message())};
    } catch (const std::exception& error) {
        if (folderChosen_)
            clear();
        return upload::RunFailure{upload::RunFailure::Step::listing, folder,
                                  QString::fromUtf8(error.what())};
    }
    totalPhotos_ = static_cast<int>(listed.size());
    uploadsLeft_ = totalPhotos_;
    emit totalPhotosChanged();
    emit uploadsLeftChanged();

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
    cancelRequested_ = requested;
    emit cancelRequestedChanged();
    // A photo waiting for the link stops waiting now.
    if (requested && run_)
        run_->wakeLinkWait();
}

void UploadSession::requestCancel() {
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

void UploadSession::addRefused(const QString& name, const QString& message) {
    report_.refused.push_back({name, message});
    photos_->markRefused(name, message);
}

void UploadSession::addSkipped(const QString& name, const imaging::PhotoSkip& skip) {
    const QString reason = upload::skipReasonText(skip, text_);
    report_.skipped.push_back({name, reason});
    photos_->markSkipped(name, reason);
    const QFileInfo file(QDir(folder_).filePath(name));
    unsendable_.insert(file.filePath(), {file.size(), file.lastModified(), reason});
}

void UploadSession::startRun(bool remaining) {
    if (uploading_ || folder_.isEmpty())
        return;
    // Upload remaining needs the journal's answer about the listed photos.
    if (remaining && !uploaded_)
        return;
    uploading_ = true;
    remainingRun_ = remaining;
    lastRunInterrupted_ = false;
    emit resumeChanged();
    report_.clear();
    timeLeftText_.clear();
    emit uploadingChanged();
    emit reportChanged();
    emit timeLeftChanged();

    if (run_)
        run_->deleteLater();
    run_ = new upload::UploadRun(event_, upload::toPath(folder_), uploader_, this);
    if (remaining) {
        // Over the photos not yet accepted; one that only looks uploaded joins the count when
        // its bytes turn out to differ, so the run goes to the end of the list.
        runTotal_ = remainingCount();
        uploadsLeft_ = runTotal_;
        emit uploadsLeftChanged();
        run_->setAlreadyUploaded(uploaded_);
    } else {
        // The count of the folder choice ends the run, as the bar and uploads left assume.
        runTotal_ = totalPhotos_;
        run_->setStopAfter(totalPhotos_);
    }
    attachJournal(run_);
    run_->setCancelCheck([this] { return cancelRequested_; });
    linkRetry_.reset();
    run_->setLinkRetry(linkRetry_);
    connect(run_, &upload::UploadRun::linkWaitChanged, this, &UploadSession::linkWaitChanged);
    photos_->clearOutcomes();
    connect(run_, &upload::UploadRun::sending, this, [this](const QString& name) {
        photos_->setSending(name);
        if (remainingRun_ && lookingUploaded_.contains(name)) {
            ++runTotal_;
            uploadsLeft_ = runTotal_ - (run_ ? run_->completed() : 0);
            emit uploadsLeftChanged();
        }
        currentFileName_ = name;
        emit currentFileNameChanged();
    });
    connect(run_, &upload::UploadRun::answered, this, [this](const upload::PhotoAnswer& answer) {
        // A refused photo counts for the progress, but it is not uploaded: the user is told.
        if (answer.response.BasariDurumu)
            photos_->markUploaded(answer.name);
        else
            addRefused(answer.name, QString::fromStdString(answer.response.Mesaj));
    });
    connect(run_, &upload::UploadRun::photoSkipped, this, &UploadSession::addSkipped);
    connect(run_, &upload::UploadRun::sendProgress, this, &UploadSession::onSendProgress);
    connect(run_, &upload::UploadRun::photoDone, this, &UploadSession::onPhotoDone);
    connect(run_, &upload::UploadRun::finished, this, &UploadSession::onRunFinished);
    if (watch_)
        watch_->setHeld(true);
    emit runCreated(run_);
    run_->start();
    keepAwakeWhileSending();
}

void UploadSession::onPhotoDone(int completed) {
    progress_ = runTotal_ > 0 ? double(completed - 1) / double(runTotal_) : 0;
    uploadsLeft_ = runTotal_ - completed;
    // Upload remaining ends with its list: photos passed over as uploaded may still follow.
    const bool countReached = !remainingRun_ && completed == runTotal_;
    if (countReached) {
        progress_ = 0;
        uploading_ = false;
    }
    timeLeftText_ = upload::timeLeftText(run_ ? run_->timeLeft(uploadsLeft_) : std::nullopt, text_);
    emit progressChanged();
    emit uploadsLeftChanged();
    emit timeLeftChanged();
    if (countReached)
        emit uploadingChanged();
}

void UploadSession::onSendProgress(const QString& name, qint64 sent, qint64 total) {
    // Qt reports every few kilobytes; the bar and the text need far fewer repaints.
    if (sent < total && sendProgressShown_.isValid() && sendProgressShown_.elapsed() < 50)
        return;
    sendProgressShown_.start();
    if (total > 0)
        photos_->setSendProgress(name, double(sent) / double(total));
    emit sendProgress(name, sent, total);
    if (!run_ || runTotal_ <= 0)
        return;
    // Between the steps that photoDone sets, so that the bar meets the next step as the photo's
    // last byte goes.
    const int before = run_->completed();
    const double share = run_->sentShare();
    const double between = std::max(0.0, (double(before) - 1.0 + share) / double(runTotal_));
    if (between > progress_) {
        progress_ = between;
        emit progressChanged();
    }
    const QString timeLeft = upload::timeLeftText(run_->timeLeft(uploadsLeft_), text_);
    if (timeLeft != timeLeftText_) {
        timeLeftText_ = timeLeft;
        emit timeLeftChanged();
    }
}

void UploadSession::onRunFinished() {
    if (!run_)
        return;
    const upload::RunSummary& summary = run_->summary();
    const bool wasUploading = uploading_;
    const bool wasCancelRequested = cancelRequested_;
    progress_ = 0;
    uploading_ = false;
    photos_->setSending({});
    // The flag is cleared only when the run stopped for it; set during the last photo, it stops
    // the next run at its first photo.
    if (summary.end == upload::RunSummary::End::cancelled)
        cancelRequested_ = false;
    report_.end(summary, folder_, text_);
    lastRunInterrupted_ = summary.end != upload::RunSummary::End::finished;
    timeLeftText_.clear();
    emit progressChanged();
    if (wasCancelRequested != cancelRequested_)
        emit cancelRequestedChanged();
    if (wasUploading)
        emit uploadingChanged();
    emit timeLeftChanged();
    const bool clean = summary.end == upload::RunSummary::End::finished &&
                       summary.refused.empty() && summary.skipped.empty();
    emit reportChanged();
    // The journal now holds this run's photos too.
    refreshResume();
    emit runEnded(clean);
    // Photos that arrived during the run go now.
    if (watch_)
        watch_->setHeld(false);
    keepAwakeWhileSending();
}

} // namespace snapvane::session
