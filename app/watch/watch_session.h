#pragma once

#include "app/journal/journal_scope.h"
#include "app/journal/upload_journal.h"
#include "app/journal/uploaded_photos.h"
#include "app/service/event_model.h"
#include "app/upload/link_state.h"
#include "app/upload/photo_uploader.h"
#include "app/upload/retry_backoff.h"
#include "app/upload/upload_run.h"
#include "app/watch/folder_watcher.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace snapvane::watch {

// Keeps watching a folder and sends each photo that arrives, in arrival order, through upload
// runs of its own: a run over what waits, photos that arrive meanwhile joining it. A run that
// stops because the service cannot be reached is tried again after growing pauses, from the
// photo it stopped at; a photo that vanished before its turn is dropped. One watch per object.
class WatchSession : public QObject {
    Q_OBJECT

  public:
    WatchSession(std::shared_ptr<const service::EventModel> event, QString folder,
                 QObject* parent = nullptr);
    ~WatchSession() override;

    // Before start(): the photos already on the screen, which are not new.
    void setKnown(const QStringList& paths) { known_ = paths; }
    // Asked at each photo's turn; false passes it over unsent (already uploaded).
    void setSendDecision(std::function<bool(const std::filesystem::path&)> decision) {
        sendDecision_ = std::move(decision);
    }
    // Photos this journal holds as accepted in the scope are passed over; photos accepted while
    // watching are recorded in it. Before start().
    void setJournal(std::shared_ptr<journal::UploadJournal> journal, journal::JournalScope scope) {
        journal_ = std::move(journal);
        scope_ = std::move(scope);
    }
    // Copies of accepted photos under another name are sent too, rather than passed over.
    void setSendDuplicates(bool send) { sendDuplicates_ = send; }
    void setWatcherTiming(const FolderWatcher::Timing& timing) { timing_ = timing; }
    void setRetryPauses(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
        pauses_ = upload::RetryBackoff(first, longest);
        link_.setBackoff(pauses_);
    }
    // Where the photos' requests go; the photo service unless set. Before start().
    void setUploader(std::shared_ptr<upload::PhotoUploader> uploader) {
        uploader_ = std::move(uploader);
    }
    // While held (another run of the screen is going) new photos wait and nothing is sent.
    void setHeld(bool held);

    void start();
    // Stops watching; the photo in flight is finished first, then stopped() follows.
    void stop();
    bool isStopping() const { return stopping_; }
    bool isStopped() const { return stopped_; }

    // Arrived photos not answered yet, the one in flight included.
    int waiting() const;
    int accepted() const { return accepted_; }
    int refused() const { return refused_; }
    int passedOver() const { return passedOver_; }
    bool isSending() const { return run_ != nullptr; }
    // Down while the service cannot be reached: since when, and when the next try is due.
    // A run settling a photo lost on its way waits for the link itself; its state counts then.
    const upload::LinkState& link() const {
        return run_ && run_->link().down() ? run_->link() : link_;
    }
    bool folderReadable() const { return watcher_ ? watcher_->folderReadable() : true; }

  signals:
    // A new photo arrived; it goes on the screen and waits for its turn.
    void photoFound(const QString& path);
    // A file with a photo's name that does not decode.
    void notAPhoto(const QString& path);
    // A photo that went away before it was sent; it leaves the screen.
    void photoVanished(const QString& path);
    void sendingChanged(bool sending);
    void photoSending(const QString& name);
    void photoAnswered(const snapvane::upload::PhotoAnswer& answer);
    void photoSkipped(const QString& name, const snapvane::imaging::PhotoSkip& skip);
    // Passed over: the same bytes were accepted for this event as `uploadedAs`.
    void photoDuplicate(const QString& name, const QString& uploadedAs);
    // A photo that could not be sent for another reason than the connection; watching goes on.
    void photoFailed(const QString& name, const snapvane::upload::RunFailure& failure);
    // Lost on its way and not settled by the event's count: not sent again unless asked.
    void photoInDoubt(const snapvane::upload::RunSummary::InDoubt& doubt);
    void countsChanged();
    void reachabilityChanged();
    void folderReadableChanged(bool readable, const QString& reason);
    void stopped();

  private:
    void onArrived(const QString& path);
    void startRunIfDue();
    void onRunFinished();
    void markUnreachable();
    void markReachable();
    void finishStop();

    std::shared_ptr<const service::EventModel> event_;
    QString folder_;
    QStringList known_;
    FolderWatcher::Timing timing_;
    std::unique_ptr<FolderWatcher> watcher_;
    std::function<bool(const std::filesystem::path&)> sendDecision_;
    std::shared_ptr<journal::UploadJournal> journal_;
    journal::JournalScope scope_;
    std::shared_ptr<const journal::UploadedPhotos> uploaded_;
    bool sendDuplicates_ = false;
    std::shared_ptr<upload::PhotoUploader> uploader_;
    upload::RetryBackoff pauses_;
    upload::LinkState link_;
    QTimer retryTimer_;
    // The event's count as the last run left it: each run does not ask for it anew.
    std::optional<std::int64_t> expectedCount_;

    std::deque<std::filesystem::path> queue_; // arrived, not yet handed to a run
    QPointer<upload::UploadRun> run_;
    std::vector<std::filesystem::path> inRun_; // handed to the run, in its order
    std::set<std::filesystem::path> settled_;  // of those, answered, skipped or passed over
    std::set<std::filesystem::path> vanished_; // passed over because they were gone

    int accepted_ = 0;
    int refused_ = 0;
    int passedOver_ = 0;
    bool held_ = false;
    bool started_ = false;
    bool stopping_ = false;
    bool stopped_ = false;
};

} // namespace snapvane::watch
