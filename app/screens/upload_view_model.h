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

// The upload screen's own part for QML: the texts it builds, the folder dialog, the QR picture,
// the event page, the notice line, change of event and logout. The session's state (folder, run,
// watch, resume, report) is bound through `session` rather than copied here.
class UploadViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(snapvane::screens::EventItem* event READ event WRITE setEvent NOTIFY eventChanged)
    Q_PROPERTY(QString eventTitle READ eventTitle NOTIFY eventChanged)
    Q_PROPERTY(snapvane::session::UploadSession* session READ session CONSTANT)
    // The listed photos as rows that the grid shows, each with where it stands.
    Q_PROPERTY(snapvane::upload::PhotoListModel* photoModel READ photoModel CONSTANT)
    Q_PROPERTY(bool coverThumbnails READ coverThumbnails WRITE setCoverThumbnails NOTIFY
                   coverThumbnailsChanged)
    Q_PROPERTY(bool qrReady READ qrReady NOTIFY qrImageChanged)
    // Texts the screen shows, built here so that tests reach them.
    Q_PROPERTY(QString photoCountText READ photoCountText NOTIFY photoCountTextChanged)
    Q_PROPERTY(QString uploadsLeftText READ uploadsLeftText NOTIFY uploadsLeftTextChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressTextChanged)
    // Resuming from the upload journal: photos of the list the service already accepted for
    // this event and account (by name, size and time), and the others.
    Q_PROPERTY(QString alreadyUploadedText READ alreadyUploadedText NOTIFY resumeTextsChanged)
    Q_PROPERTY(QString uploadRemainingText READ uploadRemainingText NOTIFY resumeTextsChanged)
    // The report's action that sends the photos it lists as copies of ones already uploaded.
    Q_PROPERTY(QString sendDuplicatesText READ sendDuplicatesText NOTIFY reportTextsChanged)
    // A short line under the report: the QR export's outcome, a refused drop, a clean run.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

  public:
    explicit UploadViewModel(QObject* parent = nullptr);
    ~UploadViewModel() override;

    EventItem* event() const { return event_; }
    // The screen's event record; kept here because the list that made it goes away with its page.
    std::shared_ptr<const service::EventModel> eventModel() const { return session_->event(); }
    void setEvent(EventItem* event);
    QString eventTitle() const;

    session::UploadSession* session() const { return session_; }
    upload::PhotoListModel* photoModel() const { return session_->photos(); }
    bool coverThumbnails() const { return coverThumbnails_; }
    void setCoverThumbnails(bool cover);
    bool qrReady() const { return qrImage_.has_value(); }
    const std::optional<QByteArray>& qrImage() const { return qrImage_; }

    QString photoCountText() const;
    QString uploadsLeftText() const;
    QString progressText() const;
    QString alreadyUploadedText() const;
    QString uploadRemainingText() const;
    QString sendDuplicatesText() const;
    QString notice() const { return notice_; }

    Q_INVOKABLE void chooseFolder();
    // Items dropped on the screen: one folder is chosen as if picked in the dialog; anything
    // else is refused with a hint. True when a folder was taken.
    Q_INVOKABLE bool dropUrls(const QList<QUrl>& urls);
    Q_INVOKABLE void clearPhotos() { session_->clear(); }
    Q_INVOKABLE void startUpload() { startRun(false); }
    // A run over the listed photos the journal does not hold as accepted.
    Q_INVOKABLE void startUploadRemaining() {
        if (session_->canUploadRemaining())
            startRun(true);
    }
    // Upload remaining with the photos left in doubt sent too: the person's word for them.
    Q_INVOKABLE void sendAgain() { startRun(true, true); }
    // Send anyway: a run over the report's copies of photos already uploaded, and nothing else.
    Q_INVOKABLE void sendDuplicates();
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
    void photoCountTextChanged();
    void uploadsLeftTextChanged();
    void progressTextChanged();
    void resumeTextsChanged();
    void reportTextsChanged();
    void coverThumbnailsChanged();
    void qrImageChanged();
    void noticeChanged();
    // Navigation requests the page carries out.
    void changeEventRequested();
    void logoutRequested();
    // A run ended (for tests and the command line).
    void runFinished();
    void qrSaveFinished();

  private:
    void startRun(bool remaining, bool sendInDoubt = false);
    // Before any run the screen starts: the notice goes and the run's clock starts.
    void runStarting();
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
