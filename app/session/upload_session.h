#pragma once

#include "app/journal/journal_scope.h"
#include "app/power/sleep_inhibitor.h"
#include "app/service/event_model.h"
#include "app/session/send_progress.h"
#include "app/upload/photo_list_model.h"
#include "app/upload/report_rows_model.h"
#include "app/upload/run_report.h"
#include "app/upload/upload_run.h"
#include "app/watch/watch_session.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace snapvane::journal {
class UploadedPhotos;
}

namespace snapvane::session {

// One event's uploads from one folder, for the upload screen and the command line alike: the
// folder's photos, the upload run and Cancel, Keep watching and how it waits for a run, the
// journal's scope and what it already holds (Upload remaining), and the end report. Lives on the
// UI thread; knows no QML and no widget.
class UploadSession : public QObject {
    Q_OBJECT
    // What the upload screen binds to directly.
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(bool folderChosen READ folderChosen NOTIFY folderChosenChanged)
    Q_PROPERTY(int totalPhotos READ totalPhotos NOTIFY totalPhotosChanged)
    Q_PROPERTY(bool cancelRequested READ cancelRequested WRITE setCancelRequested NOTIFY
                   cancelRequestedChanged)
    Q_PROPERTY(snapvane::session::SendProgress* progress READ progress CONSTANT)
    Q_PROPERTY(QString runSummary READ runSummary NOTIFY reportChanged)
    Q_PROPERTY(QString runError READ runError NOTIFY reportChanged)
    Q_PROPERTY(snapvane::upload::ReportRowsModel* refusedRows READ refusedRows CONSTANT)
    Q_PROPERTY(snapvane::upload::ReportRowsModel* skippedRows READ skippedRows CONSTANT)
    Q_PROPERTY(snapvane::upload::ReportRowsModel* inDoubtRows READ inDoubtRows CONSTANT)
    Q_PROPERTY(snapvane::upload::ReportRowsModel* settledRows READ settledRows CONSTANT)
    Q_PROPERTY(snapvane::upload::ReportRowsModel* duplicateRows READ duplicateRows CONSTANT)
    Q_PROPERTY(bool reportOffersDuplicates READ reportOffersDuplicates NOTIFY reportChanged)
    Q_PROPERTY(int alreadyUploadedCount READ alreadyUploadedCount NOTIFY resumeChanged)
    Q_PROPERTY(int remainingCount READ remainingCount NOTIFY resumeChanged)
    Q_PROPERTY(bool canUploadRemaining READ canUploadRemaining NOTIFY resumeChanged)
    Q_PROPERTY(bool reportOffersRemaining READ reportOffersRemaining NOTIFY resumeChanged)
    Q_PROPERTY(bool keepWatching READ keepWatching WRITE setKeepWatching NOTIFY keepWatchingChanged)
    Q_PROPERTY(QString watchStatusText READ watchStatusText NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(bool serviceUnreachable READ serviceUnreachable NOTIFY statusChanged)

  public:
    // Texts of the report and the status line come from `text`, in the shown language.
    explicit UploadSession(upload::TextLookup text, QObject* parent = nullptr);
    ~UploadSession() override;

    // The event the photos go to; before a folder is used.
    void setEvent(std::shared_ptr<const service::EventModel> event) { event_ = std::move(event); }
    const std::shared_ptr<const service::EventModel>& event() const { return event_; }

    // ---- the folder ----
    // Lists `folder` in name order; what failed when it cannot be listed (the list is then
    // empty if a folder was listed before). resumeCounted() follows once the journal was asked.
    std::optional<upload::RunFailure> useFolder(const QString& folder);
    void clear();
    QString folder() const { return folder_; }
    bool folderChosen() const { return folderChosen_; }
    upload::PhotoListModel* photos() const { return photos_; }

    // ---- the run ----
    // Upload, or Upload remaining: the listed photos the journal does not hold as accepted
    // (once resumeCounted() came; a photo that only looks uploaded is read and compared).
    void startRun(bool remaining);
    // Send again: Upload remaining with the photos left in doubt sent too, on the person's word.
    Q_INVOKABLE void sendAgain();
    // A run over the photos the report lists as copies of photos already uploaded under another
    // name, sending them all the same.
    Q_INVOKABLE void sendDuplicates();
    // Every run and watch from here on sends copies of accepted photos too (the command line's
    // choice); off by default.
    void setSendDuplicates(bool send) { sendDuplicates_ = send; }
    // During a watch's own run Cancel ends watching after the photo in flight; else the run
    // stops before its next photo.
    void requestCancel();
    void setCancelRequested(bool requested);
    bool cancelRequested() const { return cancelRequested_; }
    // Photos listed when the folder was chosen.
    int totalPhotos() const { return totalPhotos_; }
    // The bar, the photos left, the photo on its way and the time left, of a run or of watching.
    SendProgress* progress() const { return progress_; }
    // What the last run did; empty before the first.
    const upload::RunSummary& lastSummary() const { return lastSummary_; }
    // The pauses before a photo whose connection could not be opened is tried again; the
    // default grows from 5 s to 2 min. Tests shorten them.
    void setLinkRetryPauses(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
        linkRetry_ = upload::RetryBackoff(first, longest);
    }
    // Photos a run prepares ahead of the one being sent; the run's default unless set.
    void setLookahead(int photos) { lookahead_ = photos; }
    // Set while the run's photo waits for the service to be reachable again.
    bool waitingForLink() const { return run_ && run_->link().down(); }
    // The run's wait for the link, else watching's.
    upload::LinkState link() const;
    // Where runs and watching send the photos; the photo service unless set.
    void setUploader(std::shared_ptr<upload::PhotoUploader> uploader) {
        uploader_ = std::move(uploader);
    }
    // The machine is kept awake while photos are being sent (a run, or photos waiting while
    // watching); for tests.
    const power::SleepInhibitor& sleepInhibitor() const { return *inhibitor_; }

    // ---- the report ----
    const upload::RunReport& report() const { return report_; }
    QString runSummary() const { return report_.summary; }
    QString runError() const { return report_.error; }
    // The report's refused photos and skipped files as rows a view lists.
    upload::ReportRowsModel* refusedRows() const { return refusedRows_; }
    upload::ReportRowsModel* skippedRows() const { return skippedRows_; }
    upload::ReportRowsModel* inDoubtRows() const { return inDoubtRows_; }
    upload::ReportRowsModel* settledRows() const { return settledRows_; }
    upload::ReportRowsModel* duplicateRows() const { return duplicateRows_; }
    bool reportOffersDuplicates() const;
    void dismissReport();

    // ---- resuming from the journal ----
    int alreadyUploadedCount() const { return alreadyUploadedCount_; }
    // Listed photos that can still be sent: neither held by the journal nor known to be a file
    // that a run skips (not a photo, damaged, too large).
    int remainingCount() const;
    bool canUploadRemaining() const;
    // The report of a cancelled or stopped run offers Upload remaining as well.
    bool reportOffersRemaining() const;

    // ---- Keep watching ----
    void setKeepWatching(bool on);
    bool keepWatching() const { return keepWatching_; }
    watch::WatchSession* watchSession() const { return watch_; }
    QString watchStatusText() const;
    bool serviceUnreachable() const;
    // The status line: the run's wait for the link, else what watching is doing.
    QString statusText() const;

  signals:
    void photosChanged();
    void folderChanged();
    void folderChosenChanged();
    void totalPhotosChanged();
    void cancelRequestedChanged();
    // What happens to each photo, whether the session's run or watching sends it.
    void photoSending(const QString& name);
    // Bytes of the photo's request sent so far, at most every 50 ms and once when all went.
    void sendProgress(const QString& name, qint64 bytesSent, qint64 bytesTotal);
    void photoAnswered(const snapvane::upload::PhotoAnswer& answer);
    // A request of the session's run completed; `completed` counts them.
    void photoCompleted(int completed);
    void photoSkipped(const QString& name, const QString& reason);
    // Passed over: the same bytes were accepted for this event as `uploadedAs`.
    void photoDuplicate(const QString& name, const QString& uploadedAs);
    // Watching could not send a photo for another reason than the connection; it goes on.
    void photoFailed(const QString& name, const snapvane::upload::RunFailure& failure);
    // Lost on its way and not settled by the event's count (a run's or watching's photo).
    void photoInDoubt(const snapvane::upload::RunSummary::InDoubt& doubt);
    // A photo that went away before it was sent.
    void photoVanished(const QString& path);
    // The run ended and its report is written; `clean` when every photo went.
    void runEnded(bool clean);
    void reportChanged();
    void resumeChanged();
    // The journal was asked about the listed photos (after a folder choice or a run).
    void resumeCounted();
    void keepWatchingChanged();
    void watchStatusChanged();
    void watchFolderReadableChanged(bool readable, const QString& reason);
    // The watch ended, the photo that was in flight answered.
    void watchStopped();
    // link() changed: a photo began or ended a wait for the service.
    void linkWaitChanged();
    // The status line may read otherwise: watching changed or the link wait did.
    void statusChanged();

  private:
    QString text(const char* key) const { return text_(key); }
    void connectRun(upload::UploadRun* run);
    void onPhotoDone(int completed);
    void onSendProgress(const QString& name, qint64 sent, qint64 total);
    void onRunFinished();
    void attachJournal(upload::UploadRun* run);
    void refreshResume();
    QCoro::Task<> refreshResumeTask();
    QCoro::Task<> ensureJournalScope();
    void countUnsendable();
    void startWatching();
    void connectWatch(watch::WatchSession* watch);
    void stopWatching();
    void onWatchSending(bool sending);
    void onWatchAnswered(const upload::PhotoAnswer& answer);
    void addRefused(const QString& name, const QString& message);
    void addSkipped(const QString& name, const imaging::PhotoSkip& skip);
    void addDuplicate(const QString& name, const QString& uploadedAs);
    // Upload, Upload remaining, or `only` these photos (Send anyway).
    void beginRun(bool remaining, std::optional<std::vector<std::filesystem::path>> only);
    void keepAwakeWhileSending();

    std::shared_ptr<const service::EventModel> event_;
    std::shared_ptr<upload::PhotoUploader> uploader_;
    upload::TextLookup text_;
    upload::PhotoListModel* photos_;
    QString folder_;
    bool folderChosen_ = false;

    int totalPhotos_ = 0;
    SendProgress* progress_;
    bool cancelRequested_ = false;
    QPointer<upload::UploadRun> run_;
    bool remainingRun_ = false;
    int lookahead_ = -1;
    upload::RunSummary lastSummary_;
    bool lastRunInterrupted_ = false;
    upload::RunReport report_;
    upload::ReportRowsModel* refusedRows_;
    upload::ReportRowsModel* skippedRows_;
    upload::ReportRowsModel* inDoubtRows_;
    upload::ReportRowsModel* settledRows_;
    bool sendInDoubt_ = false;
    upload::ReportRowsModel* duplicateRows_;
    bool sendDuplicates_ = false;

    std::optional<journal::JournalScope> journalScope_;
    std::shared_ptr<const journal::UploadedPhotos> uploaded_;
    QSet<QString> lookingUploaded_; // names of listed photos that match an accepted one
    int alreadyUploadedCount_ = 0;
    int refreshSerial_ = 0;

    // Files a run skipped, by path, while they stay as they were: sending them again would only
    // skip them again.
    struct Unsendable {
        qint64 size = 0;
        QDateTime modified;
        QString reason;
    };
    QHash<QString, Unsendable> unsendable_;
    int unsendableListed_ = 0;

    upload::RetryBackoff linkRetry_;
    power::SleepInhibitor* inhibitor_;

    bool keepWatching_ = false;
    QPointer<watch::WatchSession> watch_;
};

} // namespace snapvane::session
