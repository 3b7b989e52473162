/*
 * Connects the upload screen's QML to an upload session: it builds the texts, opens the folder
 * dialog, takes drops and announces the end of a run. The session holds the photos, progress and
 * report; its signals are passed on as change signals of the texts derived from them. A folder
 * from the dialog or a drop reaches the session through useFolder. A run started here passes
 * through runStarting first, and the session's runEnded comes back to onRunEnded, which reads and
 * then stops the clock.
 */
#include "app/screens/upload_view_model.h"

#include "app/i18n/localization.h"
#include "app/screens/desktop_notifier.h"
#include "app/screens/event_links.h"
#include "app/screens/grid_metrics.h"
#include "app/screens/native_folder_picker.h"
#include "app/screens/screens_logging.h"
#include "app/service/deployment_settings.h"
#include "app/service/event_service.h"
#include "app/settings/folder_memory.h"
#include "app/settings/preference_store.h"
#include "app/upload/photo_listing.h"
#include "app/upload/run_texts.h"
#include "app/upload/worker_steps.h"

#include "snapvane/engine_binding.h"
#include "snapvane/method_channel.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QVariantMap>

#include <filesystem>

namespace snapvane::screens {

UploadViewModel::UploadViewModel(QObject* parent)
    : QObject(parent),
      session_(new session::UploadSession([this](const char* key) { return text(key); }, this)),
      picker_(std::make_shared<screens::NativeFolderPicker>()) {
    using session::UploadSession;
    // The texts built here change with the session state they are built from.
    connect(session_, &UploadSession::photosChanged, this, &UploadViewModel::photoCountTextChanged);
    // Fetched and connected once, so the texts follow this one progress object for as long as the
    // screen lives.
    const session::SendProgress* progress = session_->progress();
    connect(progress, &session::SendProgress::uploadsLeftChanged, this,
            &UploadViewModel::uploadsLeftTextChanged);
    connect(progress, &session::SendProgress::currentFileNameChanged, this,
            &UploadViewModel::progressTextChanged);
    connect(session_, &UploadSession::resumeChanged, this, &UploadViewModel::resumeTextsChanged);
    connect(session_, &UploadSession::reportChanged, this, &UploadViewModel::reportTextsChanged);
    connect(session_, &UploadSession::runEnded, this, &UploadViewModel::onRunEnded);
}

UploadViewModel::~UploadViewModel() = default;

void UploadViewModel::runStarting() {
    setNotice(QString());
    runClock_.start();
}

void UploadViewModel::startRun(bool remaining, bool sendInDoubt) {
    // Checked before runStarting, which would otherwise wipe the notice and restart the clock of
    // the run under way.
    if (session_->progress()->uploading())
        return;
    runStarting();
    // sendInDoubt wins over remaining, which is not looked at in this branch.
    if (sendInDoubt)
        session_->sendAgain();
    else
        session_->startRun(remaining);
}

void UploadViewModel::sendDuplicates() {
    // As in startRun, the refusal comes before runStarting so that notice and clock stay
    // untouched.
    if (!session_->reportOffersDuplicates())
        return;
    runStarting();
    session_->sendDuplicates();
}

// Without a current localization the key itself is shown, so a text is never empty for that
// reason.
QString UploadViewModel::text(const char* key) const {
    const QString name = QLatin1String(key);
    return i18n::Localization::current() ? i18n::Localization::current()->translate(name) : name;
}

void UploadViewModel::setEvent(EventItem* event) {
    if (event_ == event)
        return;
    event_ = event;
    // The session shares the event record, so the record outlasts the item, which event_ only
    // watches. It must be set before eventChanged, because eventTitle reads it back from the
    // session.
    session_->setEvent(event ? event->shared() : nullptr);
    emit eventChanged();
}

QString UploadViewModel::eventTitle() const {
    return eventModel() ? QString::fromStdString(eventModel()->EtkinlikBaslik) : QString();
}

void UploadViewModel::setCoverThumbnails(bool cover) {
    if (coverThumbnails_ == cover)
        return;
    coverThumbnails_ = cover;
    emit coverThumbnailsChanged();
}

// Signals even when the text is the same, so a repeated notice is announced again.
void UploadViewModel::setNotice(const QString& notice) {
    notice_ = notice;
    emit noticeChanged();
}

QString UploadViewModel::photoCountText() const {
    return QStringLiteral("%1 %2").arg(photoModel()->count()).arg(text("uploadView.photos"));
}

QString UploadViewModel::uploadsLeftText() const {
    return QStringLiteral("%1 %2")
        .arg(session_->progress()->uploadsLeft())
        .arg(text("uploadView.uploadsLeft"));
}

QString UploadViewModel::progressText() const {
    return text("uploadView.uploading") + QLatin1Char(' ') +
           session_->progress()->currentFileName();
}

// The count replaces a %1 inside the translated text, so each translation decides where the number
// stands.
QString UploadViewModel::alreadyUploadedText() const {
    return text("uploadView.alreadyUploaded").arg(session_->alreadyUploadedCount());
}

QString UploadViewModel::uploadRemainingText() const {
    return text("uploadView.uploadRemaining").arg(session_->remainingCount());
}

QString UploadViewModel::sendDuplicatesText() const {
    return text("uploadView.sendDuplicates").arg(session_->duplicateRows()->count());
}

int UploadViewModel::thumbnailColumnsForWidth(double width) const {
    return screens::GridMetrics::thumbnails(width).columns;
}

double UploadViewModel::thumbnailTileWidthForWidth(double width) const {
    return screens::GridMetrics::thumbnails(width).tileWidth;
}

QString UploadViewModel::photoFileName(const QString& photo) const {
    return upload::fromPath(upload::toPath(photo).filename());
}

// QML calls this after the initial properties are set. prepareQrImage does nothing without an
// event, so calling it from the constructor would draw no picture.
void UploadViewModel::componentComplete() {
    prepareQrImage();
}

// ---- folder choice ----

settings::FolderMemory UploadViewModel::folderMemory() const {
    // Built afresh on each call, so a store given through setPreferenceStore takes effect from the
    // next dialog on.
    return settings::FolderMemory(preferences_ ? *preferences_
                                               : settings::PreferenceStore::instance());
}

void UploadViewModel::chooseFolder() {
    using Purpose = settings::FolderMemory::Purpose;
    // A missing picker counts the same as a dialog that returned no folder: nothing changes.
    const std::optional<QString> folder =
        picker_ ? picker_->pickFolderFrom(text("uploadView.selectFile"),
                                          folderMemory().startFolder(Purpose::photos))
                : std::nullopt;
    if (folder)
        useFolder(*folder);
}

bool UploadViewModel::dropUrls(const QList<QUrl>& urls) {
    if (session_->progress()->uploading())
        return false;
    // Several items, none, or a remote address all become an empty path and meet the same refusal
    // as a plain file below.
    const QString folder =
        urls.size() == 1 && urls.front().isLocalFile() ? urls.front().toLocalFile() : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        setNotice(text("uploadView.dropOneFolder"));
        return false;
    }
    // Drops a trailing slash, so that "/photos/trip/" is remembered and listed as "/photos/trip".
    useFolder(QDir::cleanPath(folder));
    return true;
}

void UploadViewModel::useFolder(const QString& folder) {
    // Remembered before the listing is tried, so the dialog's memory is updated even when the
    // folder cannot be listed.
    folderMemory().remember(settings::FolderMemory::Purpose::photos, folder);
    if (const std::optional<upload::RunFailure> failure = session_->useFolder(folder))
        qCWarning(lcScreens, "upload screen: cannot list %s: %s", qUtf8Printable(folder),
                  qUtf8Printable(failure->reason));
}

void UploadViewModel::dismissReport() {
    session_->dismissReport();
    setNotice(QString());
}

// ---- the end of a run ----

void UploadViewModel::onRunEnded(bool clean) {
    // After a run that was not clean the notice line is left as it is.
    if (clean)
        setNotice(text("uploadView.allUploaded"));
    // A long run that ended while the user worked elsewhere: the desktop tells them.
    if (runClock_.isValid() && runClock_.elapsed() > notifyAfter_.count() &&
        QGuiApplication::applicationState() != Qt::ApplicationActive)
        DesktopNotifier().notify(session_->runSummary(), eventTitle());
    // A run that ends without having passed through runStarting then finds the clock invalid and
    // is not measured from an earlier run's start.
    runClock_.invalidate();
    emit runFinished();
}

// ---- leaving the screen ----

QString UploadViewModel::eventPageUrl() const {
    if (!eventModel())
        return {};
    return QString::fromStdString(screens::eventPageUrl(service::webFrontEndBaseUrl().toStdString(),
                                                        eventModel()->EtkinlikId));
}

void UploadViewModel::openEventPage() {
    const QString url = eventPageUrl();
    if (url.isEmpty())
        return;
    // A given opener replaces the launcher entirely, so it works without an engine binding.
    if (urlOpener_) {
        urlOpener_(url);
        return;
    }
    // Asked before the launcher below is built, since building it needs the binding's messenger.
    // The channel is made by the first call to get this far and kept for later ones.
    if (!engine::EngineBinding::isAvailable())
        return;
    // Through the engine's URL launcher; its answer is not awaited.
    static engine::MethodChannel launcher(engine::EngineBinding::ensureInitialized().messenger(),
                                          QStringLiteral("velmora/url_launcher"));
    launcher.invokeMethod(QStringLiteral("launch"), QVariantMap{{QStringLiteral("url"), url}});
}

void UploadViewModel::changeEvent() {
    // Watching ends before the request goes out, so a page that leaves at once finds it already
    // off.
    session_->setKeepWatching(false);
    emit changeEventRequested();
}

void UploadViewModel::logout() {
    // Same order as in changeEvent.
    session_->setKeepWatching(false);
    emit logoutRequested();
}

} // namespace snapvane::screens
