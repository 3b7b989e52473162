#pragma once

#include "app/screens/event_item.h"
#include "app/screens/folder_picker.h"
#include "app/session/upload_session.h"
#include "app/settings/folder_memory.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QUrl>
#include <QtQmlIntegration>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace snapvane::screens {

// The upload screen's state for QML: the upload session (folder, run, watch, resume, report)
// as properties and invokables, and what only the screen has: the folder dialog, the QR
// picture, the event page, the notice line, change of event and logout.
class UploadViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(snapvane::screens::EventItem* event READ event WRITE setEvent NOTIFY eventChanged)
    Q_PROPERTY(QString eventTitle READ eventTitle NOTIFY eventChanged)
    // The listed photos as rows that the grid shows, each with where it stands.
    Q_PROPERTY(snapvane::upload::PhotoListModel* photoModel READ photoModel CONSTANT)
    Q_PROPERTY(QString sourceFolder READ sourceFolder NOTIFY sourceFolderChanged)
    Q_PROPERTY(bool folderChosen READ folderChosen NOTIFY folderChosenChanged)
    Q_PROPERTY(int totalPhotos READ totalPhotos NOTIFY totalPhotosChanged)
    Q_PROPERTY(int uploadsLeft READ uploadsLeft NOTIFY uploadsLeftChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadingChanged)
    Q_PROPERTY(bool cancelRequested READ cancelRequested WRITE setCancelRequested NOTIFY
                   cancelRequestedChanged)
    Q_PROPERTY(QString currentFileName READ currentFileName NOTIFY currentFileNameChanged)
    Q_PROPERTY(bool coverThumbnails READ coverThumbnails WRITE setCoverThumbnails NOTIFY
                   coverThumbnailsChanged)
    Q_PROPERTY(bool qrReady READ qrReady NOTIFY qrImageChanged)
    // Texts the screen shows, built here so that tests reach them.
    Q_PROPERTY(QString photoCountText READ photoCountText NOTIFY photosChanged)
    Q_PROPERTY(QString uploadsLeftText READ uploadsLeftText NOTIFY uploadsLeftChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY currentFileNameChanged)
    // "About 12 min left" from the run's recent pace; empty until two photos have gone.
    Q_PROPERTY(QString timeLeftText READ timeLeftText NOTIFY timeLeftChanged)
    // What the last run and the QR export report beyond the bar: the run's summary line, a stop
    // on an error, the photos the service refused and the files skipped (rows of name and
    // detail), a short notice.
    Q_PROPERTY(QString runSummary READ runSummary NOTIFY reportChanged)
    Q_PROPERTY(QString runError READ runError NOTIFY reportChanged)
    Q_PROPERTY(snapvane::upload::ReportRowsModel* refusedPhotos READ refusedPhotos CONSTANT)
    Q_PROPERTY(snapvane::upload::ReportRowsModel* skippedPhotos READ skippedPhotos CONSTANT)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // Resuming from the upload journal: photos of the list the service already accepted for
    // this event and account (by name, size and time), and the others.
    Q_PROPERTY(int alreadyUploadedCount READ alreadyUploadedCount NOTIFY resumeChanged)
    Q_PROPERTY(int remainingCount READ remainingCount NOTIFY resumeChanged)
    Q_PROPERTY(QString alreadyUploadedText READ alreadyUploadedText NOTIFY resumeChanged)
    Q_PROPERTY(QString uploadRemainingText READ uploadRemainingText NOTIFY resumeChanged)
    Q_PROPERTY(bool canUploadRemaining READ canUploadRemaining NOTIFY resumeChanged)
    // The end report of a cancelled or stopped run offers Upload remaining as well.
    Q_PROPERTY(bool reportOffersRemaining READ reportOffersRemaining NOTIFY resumeChanged)
    // Keep watching the chosen folder and send new photos as they arrive.
    Q_PROPERTY(bool keepWatching READ keepWatching WRITE setKeepWatching NOTIFY keepWatchingChanged)
    // What watching is doing: how many photos wait and went, or why sending waits.
    Q_PROPERTY(QString watchStatusText READ watchStatusText NOTIFY watchStatusChanged)
    // The status line: since when a photo of the run waits for the service, else watchStatusText.
    Q_PROPERTY(QString statusText READ statusText NOTIFY watchStatusChanged)
    Q_PROPERTY(bool serviceUnreachable READ serviceUnreachable NOTIFY watchStatusChanged)

  public:
    explicit UploadViewModel(QObject* parent = nullptr);
    ~UploadViewModel() override;

    EventItem* event() const { return event_; }
    // The screen's event record; kept here because the list that made it goes away with its page.
    std::shared_ptr<const service::EventModel> eventModel() const { return session_->event(); }
    void setEvent(EventItem* event);
    QString eventTitle() const;

    upload::PhotoListModel* photoModel() const { return session_->photos(); }
    QString sourceFolder() const { return session_->folder(); }
    bool folderChosen() const { return session_->folderChosen(); }
    int totalPhotos() const { return session_->totalPhotos(); }
    int uploadsLeft() const { return session_->progress()->uploadsLeft(); }
    double progress() const { return session_->progress()->progress(); }
    bool uploading() const { return session_->progress()->uploading(); }
    bool cancelRequested() const { return session_->cancelRequested(); }
    void setCancelRequested(bool requested) { session_->setCancelRequested(requested); }
    QString currentFileName() const { return session_->progress()->currentFileName(); }
    bool coverThumbnails() const { return coverThumbnails_; }
    void setCoverThumbnails(bool cover);
    bool qrReady() const { return qrImage_.has_value(); }
    const std::optional<QByteArray>& qrImage() const { return qrImage_; }

    QString photoCountText() const;
    QString uploadsLeftText() const;
    QString progressText() const;
    QString timeLeftText() const { return session_->progress()->timeLeftText(); }
    QString runSummary() const { return session_->report().summary; }
    QString runError() const { return session_->report().error; }
    upload::ReportRowsModel* refusedPhotos() const { return session_->refusedRows(); }
    upload::ReportRowsModel* skippedPhotos() const { return session_->skippedRows(); }
    QString notice() const { return notice_; }
    bool keepWatching() const { return session_->keepWatching(); }
    void setKeepWatching(bool on) { session_->setKeepWatching(on); }
    QString watchStatusText() const { return session_->watchStatusText(); }
    QString statusText() const { return session_->statusText(); }
    bool serviceUnreachable() const { return session_->serviceUnreachable(); }
    // The watch under way, for tests.
    watch::WatchSession* watchSession() const { return session_->watchSession(); }

    int alreadyUploadedCount() const { return session_->alreadyUploadedCount(); }
    int remainingCount() const { return session_->remainingCount(); }
    QString alreadyUploadedText() const;
    QString uploadRemainingText() const;
    bool canUploadRemaining() const { return session_->canUploadRemaining(); }
    bool reportOffersRemaining() const { return session_->reportOffersRemaining(); }

    Q_INVOKABLE void chooseFolder();
    // Items dropped on the screen: one folder is chosen as if picked in the dialog; anything
    // else is refused with a hint. True when a folder was taken.
    Q_INVOKABLE bool dropUrls(const QList<QUrl>& urls);
    Q_INVOKABLE void clearPhotos() { session_->clear(); }
    Q_INVOKABLE void startUpload() { startRun(false); }
    // A run over the listed photos the journal does not hold as accepted.
    Q_INVOKABLE void startUploadRemaining() {
        if (canUploadRemaining())
            startRun(true);
    }
    // During a watch's own run, Cancel stops watching after the photo in flight.
    Q_INVOKABLE void requestCancel() { session_->requestCancel(); }
    Q_INVOKABLE void toggleAspect() { setCoverThumbnails(!coverThumbnails_); }
    Q_INVOKABLE void saveQrImage();
    Q_INVOKABLE void openEventPage();
    Q_INVOKABLE void changeEvent();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void dismissReport();

    Q_INVOKABLE int thumbnailColumnsForWidth(double width) const;
    Q_INVOKABLE double thumbnailTileWidthForWidth(double width) const;
    // The file name of one of the listed photos, as its tile shows it.
    Q_INVOKABLE QString photoFileName(const QString& photo) const;

    // The QR picture is drawn when the screen's state is complete (from QML) or by tests.
    void prepareQrImage();
    session::UploadSession& session() const { return *session_; }

    // Seams for tests and the command line: the folder dialog and the URL opener.
    void setFolderPicker(std::shared_ptr<screens::FolderPicker> picker) {
        picker_ = std::move(picker);
    }
    void setUrlOpener(std::function<void(const QString&)> opener) {
        urlOpener_ = std::move(opener);
    }
    // The store that remembers the dialogs' folders; the per-user one unless a test gives its own.
    void setPreferenceStore(settings::PreferenceStore* store) { preferences_ = store; }
    // A run that lasted longer than this and ends while none of the app's windows is active is
    // announced by a desktop notification.
    void setNotifyAfter(std::chrono::milliseconds after) { notifyAfter_ = after; }
    QString eventPageUrl() const;
    // The path saveQrImage writes for a folder.
    QString qrFilePath(const QString& folder) const;

    void classBegin() override {}
    void componentComplete() override;

  signals:
    void eventChanged();
    void photosChanged();
    void sourceFolderChanged();
    void folderChosenChanged();
    void totalPhotosChanged();
    void uploadsLeftChanged();
    void progressChanged();
    void uploadingChanged();
    void cancelRequestedChanged();
    void currentFileNameChanged();
    void coverThumbnailsChanged();
    void qrImageChanged();
    void timeLeftChanged();
    void reportChanged();
    void noticeChanged();
    void resumeChanged();
    // The journal was asked about the listed photos (after a folder choice or a run).
    void resumeCounted();
    void keepWatchingChanged();
    void watchStatusChanged();
    // The watch ended, the photo that was in flight answered.
    void watchStopped();
    // Navigation requests the page carries out.
    void changeEventRequested();
    void logoutRequested();
    // A run ended (for tests and the command line).
    void runFinished();
    void qrSaveFinished();

  private:
    void startRun(bool remaining);
    QCoro::Task<> saveQrImageTask();
    QCoro::Task<> prepareQrImageTask();
    void setNotice(const QString& notice);
    void onRunEnded(bool clean);
    void useFolder(const QString& folder);
    QString text(const char* key) const;
    settings::FolderMemory folderMemory() const;

    QPointer<EventItem> event_;
    session::UploadSession* session_;
    bool coverThumbnails_ = true;
    std::optional<QByteArray> qrImage_;
    bool qrPending_ = false;
    QString notice_;

    std::shared_ptr<screens::FolderPicker> picker_;
    std::function<void(const QString&)> urlOpener_;
    settings::PreferenceStore* preferences_ = nullptr;
    bool qrStarted_ = false;
    QElapsedTimer runClock_;
    std::chrono::milliseconds notifyAfter_{std::chrono::seconds(30)};
};

} // namespace snapvane::screens
