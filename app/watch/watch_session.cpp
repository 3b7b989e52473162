#include "app/watch/watch_session.h"

#include "app/upload/service_uploader.h"

#include <algorithm>
#include <system_error>

namespace snapvane::watch {

WatchSession::WatchSession(std::shared_ptr<const service::EventModel> event, QString folder,
                           QObject* parent)
    : QObject(parent), event_(std::move(event)), folder_(std::move(folder)),
      uploader_(std::make_shared<upload::ServiceUploader>()) {
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        link_.retrying();
        emit reachabilityChanged();
        startRunIfDue();
    });
}

WatchSession::~WatchSession() = default;

void WatchSession::start() {
    if (started_)
        return;
    started_ = true;
    if (journal_)
        uploaded_ = std::make_shared<const journal::UploadedPhotos>(journal_->uploaded(scope_));
    watcher_ = std::make_unique<FolderWatcher>(folder_, timing_);
    watcher_->markKnown(known_);
    connect(watcher_.get(), &FolderWatcher::photoArrived, this, &WatchSession::onArrived);
    connect(watcher_.get(), &FolderWatcher::notAPhoto, this, &WatchSession::notAPhoto);
    connect(watcher_.get(), &FolderWatcher::folderReadableChanged, this,
            &WatchSession::folderReadableChanged);
    watcher_->start();
}

void WatchSession::stop() {
    if (stopping_ || stopped_)
        return;
    stopping_ = true;
    if (watcher_)
        watcher_->stop();
    retryTimer_.stop();
    if (link_.down())
        link_.retrying();
    // A run under way stops at its next photo's turn (see its cancel check); the photo in flight
    // is answered first.
    if (run_)
        run_->wakeLinkWait();
    else
        finishStop();
}

void WatchSession::finishStop() {
    stopped_ = true;
    emit stopped();
}

void WatchSession::setHeld(bool held) {
    held_ = held;
    startRunIfDue();
}

int WatchSession::waiting() const {
    return int(queue_.size() + inRun_.size() - settled_.size());
}

void WatchSession::onArrived(const QString& path) {
    const std::filesystem::path photo = upload::toPath(path);
    emit photoFound(path);
    if (run_ && !stopping_) {
        inRun_.push_back(photo);
        run_->appendPhotos({photo});
    } else {
        queue_.push_back(photo);
    }
    emit countsChanged();
    startRunIfDue();
}

void WatchSession::startRunIfDue() {
    if (held_ || stopping_ || run_ || retryTimer_.isActive() || queue_.empty())
        return;
    inRun_.assign(queue_.begin(), queue_.end());
    queue_.clear();
    settled_.clear();
    run_ = new upload::UploadRun(event_, upload::toPath(folder_), uploader_, this);
    run_->setPhotos(inRun_);
    run_->setCancelCheck([this] { return stopping_; });
    // A photo lost on its way is settled by the event's count, as in a run of the screen.
    run_->setSettleLostPhotos(pauses_);
    run_->setExpectedCount(expectedCount_);
    // The run records each accepted photo before the next is sent, and passes over photos whose
    // bytes the journal already holds (read and hashed on a worker at their turn).
    if (journal_) {
        run_->setJournal(journal_, scope_);
        run_->setAlreadyUploaded(uploaded_);
    }
    // Read afresh: photos the screen's own runs or earlier watch runs sent count too.
    if (journal_)
        run_->setAcceptedPhotos(
            std::make_shared<const journal::UploadedPhotos>(journal_->uploaded(scope_)));
    run_->setSendDuplicates(sendDuplicates_);
    // A photo prepared ahead may be deleted before its turn: the user no longer wants it.
    run_->setSendDecision([this](const std::filesystem::path& photo) {
        std::error_code error;
        if (!std::filesystem::exists(photo, error)) {
            vanished_.insert(photo.filename());
            return false;
        }
        return !sendDecision_ || sendDecision_(photo);
    });
    connect(run_, &upload::UploadRun::sending, this, &WatchSession::photoSending);
    connect(run_, &upload::UploadRun::answered, this, [this](const upload::PhotoAnswer& answer) {
        settled_.insert(answer.source.filename());
        ++(answer.response.BasariDurumu ? accepted_ : refused_);
        markReachable();
        emit photoAnswered(answer);
        emit countsChanged();
    });
    connect(run_, &upload::UploadRun::photoSkipped, this,
            [this](const QString& name, const imaging::PhotoSkip& skip) {
                settled_.insert(upload::toPath(name));
                emit photoSkipped(name, skip);
                emit countsChanged();
            });
    connect(run_, &upload::UploadRun::photoPassedOver, this, [this](const QString& name) {
        const std::filesystem::path file = upload::toPath(name);
        settled_.insert(file);
        if (vanished_.erase(file) > 0)
            emit photoVanished(upload::fromPath(upload::toPath(folder_) / file));
        else
            ++passedOver_;
        emit countsChanged();
    });
    connect(run_, &upload::UploadRun::photoAlreadyUploaded, this, [this](const QString& name) {
        settled_.insert(upload::toPath(name));
        ++passedOver_;
        emit countsChanged();
    });
    connect(run_, &upload::UploadRun::photoInDoubt, this,
            [this](const upload::RunSummary::InDoubt& doubt) {
                settled_.insert(upload::toPath(doubt.name));
                emit photoInDoubt(doubt);
                emit countsChanged();
            });
    connect(run_, &upload::UploadRun::linkWaitChanged, this, &WatchSession::reachabilityChanged);
    connect(run_, &upload::UploadRun::photoDuplicate, this,
            [this](const QString& name, const QString& uploadedAs) {
                settled_.insert(upload::toPath(name));
                ++passedOver_;
                emit photoDuplicate(name, uploadedAs);
                emit countsChanged();
            });
    connect(run_, &upload::UploadRun::finished, this, &WatchSession::onRunFinished);
    emit sendingChanged(true);
    run_->start();
}

void WatchSession::onRunFinished() {
    upload::UploadRun* run = run_;
    if (!run)
        return;
    const upload::RunSummary summary = run->summary();
    expectedCount_ = run->expectedCount();
    run_ = nullptr;
    run->deleteLater();

    std::deque<std::filesystem::path> remaining;
    for (const std::filesystem::path& photo : inRun_)
        if (!settled_.contains(photo.filename()))
            remaining.push_back(photo);
    inRun_.clear();
    settled_.clear();

    if (summary.end == upload::RunSummary::End::stopped) {
        const auto at = std::find_if(remaining.begin(), remaining.end(), [&](const auto& photo) {
            return upload::fromPath(photo.filename()) == summary.stoppedAt;
        });
        if (summary.failure.step == upload::RunFailure::Step::sending &&
            !summary.failure.mayHaveArrived) {
            // The service cannot be reached: the same photo goes first when it is tried again.
            markUnreachable();
        } else if (at != remaining.end()) {
            // Failed for good, or lost on its way after it went out: the service may hold it
            // already, so it is reported rather than sent a second time.
            const std::filesystem::path photo = *at;
            remaining.erase(at);
            std::error_code error;
            if (!std::filesystem::exists(photo, error))
                emit photoVanished(upload::fromPath(photo));
            else
                emit photoFailed(summary.stoppedAt, summary.failure);
        } else if (!remaining.empty()) {
            // A failure that names no photo of the list: the first one unanswered takes it, so
            // that watching never loops on it.
            const QString name = upload::fromPath(remaining.front().filename());
            remaining.pop_front();
            emit photoFailed(name, summary.failure);
        }
    }
    queue_.insert(queue_.begin(), remaining.begin(), remaining.end());
    emit sendingChanged(false);
    emit countsChanged();
    if (stopping_) {
        finishStop();
        return;
    }
    startRunIfDue();
}

void WatchSession::markUnreachable() {
    retryTimer_.start(link_.failed(QDateTime::currentDateTime()));
    emit reachabilityChanged();
}

void WatchSession::markReachable() {
    const bool wasDown = link_.down();
    link_.reached();
    if (wasDown)
        emit reachabilityChanged();
}

} // namespace snapvane::watch
