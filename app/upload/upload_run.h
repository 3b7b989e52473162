#pragma once

#include "app/imaging/photo_skip.h"
#include "app/journal/journal_scope.h"
#include "app/service/event_model.h"
#include "app/service/photo_upload_response.h"
#include "app/upload/link_state.h"
#include "app/upload/photo_uploader.h"
#include "app/upload/retry_backoff.h"
#include "app/upload/run_summary.h"
#include "app/upload/time_left_estimator.h"
#include "app/upload/worker_steps.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace snapvane::upload {

// The service's answer to one photo, handed out right after it arrived and before the photo's
// work file is deleted. An accepted photo's journal row is committed by the time the next photo
// goes out or the run ends.
struct PhotoAnswer {
    std::filesystem::path source;
    QString name;
    std::int64_t length = 0;
    service::PhotoUploadResponse response;
    // No answer came: the connection was lost on the way and the service's count of the event's
    // photos showed this one arrived. The response is then an acceptance without a record number.
    bool settledByCount = false;
};

// One upload run over a folder's photos. While one request is in flight the next photos are
// decoded and prepared on a pool that uses every core; everything the user, the folder and the
// service see still happens photo by photo in list order: a photo's turn checks Cancel, writes
// its one work file, measures it, names it, sends it, deletes it and counts it. Lives on the UI
// thread; the screen and the command line drive it through the hooks and signals below.
class UploadRun : public QObject {
    Q_OBJECT
  public:
    // The photos' requests go through `uploader`.
    UploadRun(std::shared_ptr<const service::EventModel> event, std::filesystem::path folder,
              std::shared_ptr<PhotoUploader> uploader, QObject* parent = nullptr);
    ~UploadRun() override;

    // max(2, cores + 1): enough to keep every core busy while a request is in flight.
    static int defaultLookahead();
    // Photos prepared ahead of the one whose turn it is; 0 prepares each at its turn only.
    void setLookahead(int photos) { lookahead_ = photos < 0 ? 0 : photos; }
    // The photos to send, in order; without it the run lists the folder afresh when it starts.
    void setPhotos(std::vector<std::filesystem::path> photos);
    // Photos that join the list while the run lasts; they go after the ones already listed.
    void appendPhotos(const std::vector<std::filesystem::path>& photos);
    // The run also ends once this many requests completed (0: only at the end of the list).
    void setStopAfter(int requests) { stopAfter_ = requests; }
    // Asked at each photo's turn, after it was prepared and before its work file is written;
    // true stops the run there.
    void setCancelCheck(std::function<bool()> check) { cancelCheck_ = std::move(check); }
    // Asked right after the cancel check; false passes the photo over unsent.
    void setSendDecision(std::function<bool(const std::filesystem::path&)> decision) {
        sendDecision_ = std::move(decision);
    }
    // Each photo the service accepts is recorded in `journal` under `scope` as soon as its
    // answer arrived, before the next photo is sent.
    void setJournal(std::shared_ptr<journal::UploadJournal> journal, journal::JournalScope scope) {
        journal_ = std::move(journal);
        journalScope_ = std::move(scope);
    }
    // Upload remaining: a photo whose name, size, time and bytes match one of these is passed
    // over unsent. Its file is read at its turn to compare the bytes, and not prepared.
    void setAlreadyUploaded(std::shared_ptr<const journal::UploadedPhotos> uploaded) {
        alreadyUploaded_ = std::move(uploaded);
    }
    // Photos an earlier run left in doubt are sent too (Send again); otherwise a run that passes
    // over uploaded photos passes over them as well, and lists them as in doubt.
    void setSendInDoubt(bool send) { sendInDoubt_ = send; }
    // A photo whose bytes `accepted` holds, or this run sent, under another name is passed over
    // and reported as a duplicate of that name; without it only the run's own photos count.
    void setAcceptedPhotos(std::shared_ptr<const journal::UploadedPhotos> accepted) {
        accepted_ = std::move(accepted);
    }
    // Sends such copies all the same.
    void setSendDuplicates(bool send) { sendDuplicates_ = send; }
    // Where a work folder of the run's own goes when the chosen folder cannot be written; the
    // per-user cache folder by default.
    void setCacheRoot(std::filesystem::path root) { cacheRoot_ = std::move(root); }
    // A photo whose connection could not be opened (nothing of it left this machine) is tried
    // again after these pauses, for as long as it takes; without them the run stops there.
    // With them, a photo whose connection was lost after its request went out is settled by
    // the service's count of the event's photos, read once the link is back: unchanged, it is
    // sent again; grown by exactly this photo, it counts as accepted; otherwise it stays in
    // doubt and the run goes on. Without them such a photo stops the run.
    void setLinkRetry(std::optional<RetryBackoff> pauses);
    // Settles a photo lost on its way as above, waiting for the link with these pauses before
    // asking, also in a run that stops when a connection cannot be opened.
    void setSettleLostPhotos(RetryBackoff pauses);
    // The event's count as a run before this one left it, so that this run asks for none at its
    // start; nullopt: asked before the first request.
    void setExpectedCount(std::optional<std::int64_t> count);
    // What the event's count should be now, as far as this run knows.
    std::optional<std::int64_t> expectedCount() const {
        return countBasis_ ? std::optional(*countBasis_ + acceptedSinceCount_) : std::nullopt;
    }
    // Ends a wait for the link now: the run stops if the cancel check says so, else tries again.
    void wakeLinkWait();

    // Starts the run without waiting for it; finished() tells its end.
    void start();
    bool running() const { return running_; }
    const RunSummary& summary() const { return summary_; }
    // Requests completed so far.
    int completed() const { return completed_; }
    // From the pace of the last photos and the bytes sent of the one on its way; nothing until
    // two have gone.
    std::optional<std::chrono::seconds> timeLeft(int photosLeft) const {
        return pace_.timeLeft(photosLeft, sentShare_);
    }
    // While a photo waits for the link: since when its connection fails, and when it is tried
    // again. Up again once the photo's request got through.
    const LinkState& link() const { return link_; }
    // The share of the current photo's request sent so far (0 between photos).
    double sentShare() const { return sentShare_; }

  signals:
    // The photo's work file is written and measured; its request goes out now.
    void sending(const QString& name);
    // Bytes of the photo's request handed to the connection so far, of `bytesTotal`.
    void sendProgress(const QString& name, qint64 bytesSent, qint64 bytesTotal);
    void answered(const snapvane::upload::PhotoAnswer& answer);
    // The request completed and the work file is gone; `completed` counts this run's requests.
    void photoDone(int completed);
    void photoSkipped(const QString& name, const snapvane::imaging::PhotoSkip& skip);
    void photoPassedOver(const QString& name);
    void photoAlreadyUploaded(const QString& name);
    // Lost on its way and not settled by the service's count; not sent again by the run.
    void photoInDoubt(const snapvane::upload::RunSummary::InDoubt& doubt);
    // Passed over: the same bytes were accepted as `uploadedAs`.
    void photoDuplicate(const QString& name, const QString& uploadedAs);
    // link() changed.
    void linkWaitChanged();
    void finished();

  private:
    struct Ahead {
        std::filesystem::path source;
        WorkerJob<PreparedPhoto> job;
    };
    // How one photo's turn ended.
    struct TurnOutcome {
        enum class Kind {
            skipped,
            alreadyUploaded,
            duplicate,
            passedOver,
            answered,
            inDoubt,
            cancelled,
            failed
        };
        Kind kind = Kind::answered;
        QString name;
        RunFailure failure;
    };

    QCoro::Task<> execute();
    // The list to send; false after stopping the run when the folder cannot be listed.
    bool takeList();
    QCoro::Task<TurnOutcome> takeTurn(Ahead& current);
    QCoro::Task<TurnOutcome> turnSteps(Ahead& current, const QString& name);
    // Skipped, passed over or cancelled before anything is written; nullopt when it goes out.
    std::optional<TurnOutcome::Kind> decideBeforeSending(const PreparedPhoto& prepared,
                                                         const std::filesystem::path& source,
                                                         const QString& name);
    QCoro::Task<QByteArray> requestBody(PreparedPhoto& prepared,
                                        const std::filesystem::path& workFile, std::int64_t length);
    // How a photo's request ended.
    struct Delivery {
        enum class Kind { answered, cancelled, lost };
        Kind kind = Kind::answered;
        service::PhotoUploadResponse response;
    };
    // What the service's count says of a photo lost on its way.
    struct Settlement {
        enum class Kind { notArrived, arrived, inDoubt, cancelled };
        Kind kind = Kind::inDoubt;
        RunSummary::InDoubt::Why why = RunSummary::InDoubt::Why::countMoved;
    };
    // The photo's request, tried again while its connection cannot be opened; `lost` when the
    // connection ended after the request started going out and the count can settle it.
    QCoro::Task<Delivery> send(const QByteArray& body, QString fileName);
    // The request until it is answered or settled, sending it again while the count says it
    // did not arrive.
    QCoro::Task<Delivery> sendUntilSettled(QByteArray body, QString fileName,
                                           const PreparedPhoto& prepared, Settlement& settlement);
    // The journal's mark of the photo as on its way, with the count it is settled against.
    QCoro::Task<> markOnItsWay(const PreparedPhoto& prepared);
    // Nothing of the marked photo's request left this machine: its mark goes.
    void forgetMarkNeverSent();
    // Settles the photo a run before this one left on its way (a kill or a crash), by the
    // count, and learns the photos left in doubt. False when Cancel ended a link wait.
    QCoro::Task<bool> settleEarlierRuns();
    QCoro::Task<Settlement> settle(const QString& fileName);
    // Reads the count the settling compares with, when it is due: before the run's first
    // request and after a count that could not be read. False when Cancel ended a link wait.
    QCoro::Task<bool> readCountIfDue();
    // One pause of the link wait; false when the cancel check ends it.
    QCoro::Task<bool> waitForLink();
    void linkReached();
    // The name the prepared photo's bytes were accepted under, if another than `name`.
    std::optional<QString> duplicateOf(const PreparedPhoto& prepared, const QString& name) const;
    void tally(const service::PhotoUploadResponse& response, const QString& fileName);
    // Until the journal holds the last accepted photo.
    QCoro::Task<> recorded();
    void topUp();
    void end(RunSummary::End how);
    void stop(const QString& name, RunFailure failure);

    std::shared_ptr<const service::EventModel> event_;
    std::filesystem::path folder_;
    std::shared_ptr<PhotoUploader> uploader_;
    std::filesystem::path cacheRoot_;
    std::optional<std::vector<std::filesystem::path>> given_;
    std::deque<std::filesystem::path> waiting_;
    std::deque<Ahead> ahead_;
    std::shared_ptr<WorkFolder> workFolder_;
    int lookahead_ = defaultLookahead();
    int stopAfter_ = 0;
    std::function<bool()> cancelCheck_;
    std::function<bool(const std::filesystem::path&)> sendDecision_;
    std::shared_ptr<journal::UploadJournal> journal_;
    journal::JournalScope journalScope_;
    std::shared_ptr<const journal::UploadedPhotos> alreadyUploaded_;
    std::shared_ptr<const journal::UploadedPhotos> accepted_;
    // Digests this run had accepted, with the name each went under first.
    std::map<std::string, QString> acceptedInRun_;
    bool sendDuplicates_ = false;
    std::optional<WorkerJob<bool>> recording_;
    bool running_ = false;
    int completed_ = 0;
    double sentShare_ = 0;
    RunSummary summary_;
    TimeLeftEstimator pace_;
    bool retryLink_ = false;
    bool settleLost_ = false;
    LinkState link_;
    // The event's count as last read, and the photos accepted since: what the count should be.
    std::optional<std::int64_t> givenCount_;
    std::optional<std::int64_t> countBasis_;
    int acceptedSinceCount_ = 0;
    bool countDue_ = true;
    // The count once moved by more than this run's photos: a grown count proves nothing then.
    bool othersUploading_ = false;
    bool sendInDoubt_ = false;
    // The journal's mark of the photo whose request is going out, if any.
    std::string marked_;
    std::vector<journal::PhotoFingerprint> earlierDoubts_;
    std::weak_ptr<QTimer> linkWaitTimer_;
};

} // namespace snapvane::upload
