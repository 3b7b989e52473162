#include "app/screens/upload_view_model.h"

#include "app/i18n/localization.h"
#include "app/screens/desktop_notifier.h"
#include "app/screens/event_links.h"
#include "app/screens/grid_metrics.h"
#include "app/screens/native_folder_picker.h"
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

#include <cstdio>
#include <filesystem>

namespace snapvane::screens {

using upload::fromPath;
using upload::toPath;

namespace {

void diagnostic(const QString& line) {
    std::fprintf(stderr, "upload screen: %s\n", line.toUtf8().constData());
}

} // namespace

UploadViewModel::UploadViewModel(QObject* parent)
    : QObject(parent), photoModel_(new upload::PhotoListModel(this)),
      picker_(std::make_shared<screens::NativeFolderPicker>()) {}

UploadViewModel::~UploadViewModel() = default;

QString UploadViewModel::text(const char* key) const {
    const QString name = QLatin1String(key);
    return i18n::Localization::current() ? i18n::Localization::current()->translate(name) : name;
}

void UploadViewModel::setEvent(EventItem* event) {
    if (event_ == event)
        return;
    event_ = event;
    eventModel_ = event ? event->shared() : nullptr;
    emit eventChanged();
}

QString UploadViewModel::eventTitle() const {
    return eventModel_ ? QString::fromStdString(eventModel_->EtkinlikBaslik) : QString();
}

void UploadViewModel::setCancelRequested(bool requested) {
    if (cancelRequested_ == requested)
        return;
    cancelRequested_ = requested;
    emit cancelRequestedChanged();
}

void UploadViewModel::setCoverThumbnails(bool cover) {
    if (coverThumbnails_ == cover)
        return;
    coverThumbnails_ = cover;
    emit coverThumbnailsChanged();
}

void UploadViewModel::setNotice(const QString& notice) {
    notice_ = notice;
    emit noticeChanged();
}

QString UploadViewModel::photoCountText() const {
    return QStringLiteral("%1 %2").arg(photoModel_->count()).arg(text("uploadView.photos"));
}

QString UploadViewModel::uploadsLeftText() const {
    return QStringLiteral("%1 %2").arg(uploadsLeft_).arg(text("uploadView.uploadsLeft"));
}

QString UploadViewModel::progressText() const {
    return text("uploadView.uploading") + QLatin1Char(' ') + currentFileName_;
}

int UploadViewModel::thumbnailColumnsForWidth(double width) const {
    return screens::GridMetrics::thumbnails(width).columns;
}

double UploadViewModel::thumbnailTileWidthForWidth(double width) const {
    return screens::GridMetrics::thumbnails(width).tileWidth;
}

QString UploadViewModel::photoFileName(const QString& photo) const {
    return fromPath(toPath(photo).filename());
}

void UploadViewModel::componentComplete() {
    prepareQrImage();
}

// ---- folder choice ----

settings::FolderMemory UploadViewModel::folderMemory() const {
    return settings::FolderMemory(preferences_ ? *preferences_
                                               : settings::PreferenceStore::instance());
}

void UploadViewModel::chooseFolder() {
    using Purpose = settings::FolderMemory::Purpose;
    const std::optional<QString> folder =
        picker_ ? picker_->pickFolderFrom(text("uploadView.selectFile"),
                                          folderMemory().startFolder(Purpose::photos))
                : std::nullopt;
    if (folder)
        useFolder(*folder);
}

bool UploadViewModel::dropUrls(const QList<QUrl>& urls) {
    if (uploading_)
        return false;
    const QString folder =
        urls.size() == 1 && urls.front().isLocalFile() ? urls.front().toLocalFile() : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        setNotice(text("uploadView.dropOneFolder"));
        return false;
    }
    useFolder(QDir::cleanPath(folder));
    return true;
}

void UploadViewModel::useFolder(const QString& folder) {
    folderMemory().remember(settings::FolderMemory::Purpose::photos, folder);
    sourceFolder_ = folder;
    emit sourceFolderChanged();

    std::vector<std::filesystem::path> listed;
    try {
        listed = upload::listPhotos(toPath(folder));
    } catch (const std::exception& error) {
        diagnostic(
            QStringLiteral("cannot list %1: %2").arg(folder, QString::fromUtf8(error.what())));
        // A drop over a listed folder must not leave that list showing under the new folder.
        if (folderChosen_)
            clearPhotos();
        return;
    }
    totalPhotos_ = static_cast<int>(listed.size());
    uploadsLeft_ = totalPhotos_;
    emit totalPhotosChanged();
    emit uploadsLeftChanged();

    QStringList paths;
    for (const std::filesystem::path& photo : listed)
        paths << fromPath(photo);
    photoModel_->reset(paths);
    folderChosen_ = true;
    emit photosChanged();
    emit folderChosenChanged();
    refreshResume();
}

void UploadViewModel::clearPhotos() {
    setKeepWatching(false);
    photoModel_->reset({});
    folderChosen_ = false;
    emit photosChanged();
    emit folderChosenChanged();
    refreshResume();
}

void UploadViewModel::dismissReport() {
    lastRunInterrupted_ = false;
    emit resumeChanged();
    runSummary_.clear();
    runError_.clear();
    refusedPhotos_.clear();
    skippedPhotos_.clear();
    emit reportChanged();
    setNotice(QString());
}

// ---- upload run ----

void UploadViewModel::startUpload() {
    startRun(false);
}

void UploadViewModel::startRun(bool remaining) {
    if (uploading_ || sourceFolder_.isEmpty())
        return;
    if (remaining && !canUploadRemaining())
        return;
    uploading_ = true;
    remainingRun_ = remaining;
    lastRunInterrupted_ = false;
    emit resumeChanged();
    runError_.clear();
    runSummary_.clear();
    refusedPhotos_.clear();
    skippedPhotos_.clear();
    timeLeftText_.clear();
    emit uploadingChanged();
    emit reportChanged();
    emit timeLeftChanged();
    setNotice(QString());

    if (run_)
        run_->deleteLater();
    run_ = new upload::UploadRun(eventModel_, toPath(sourceFolder_), this);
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
    runClock_.start();
    photoModel_->clearOutcomes();
    connect(run_, &upload::UploadRun::sending, this, [this](const QString& name) {
        photoModel_->setSending(name);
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
        if (!answer.response.BasariDurumu) {
            const QString message = QString::fromStdString(answer.response.Mesaj);
            refusedPhotos_ << QVariantMap{{QStringLiteral("name"), answer.name},
                                          {QStringLiteral("message"), message}};
            photoModel_->markRefused(answer.name, message);
        } else {
            photoModel_->markUploaded(answer.name);
        }
    });
    connect(run_, &upload::UploadRun::photoSkipped, this,
            [this](const QString& name, const imaging::PhotoSkip& skip) {
                const QString reason =
                    upload::skipReasonText(skip, [this](const char* key) { return text(key); });
                skippedPhotos_ << QVariantMap{{QStringLiteral("name"), name},
                                              {QStringLiteral("reason"), reason}};
                photoModel_->markSkipped(name, reason);
            });
    connect(run_, &upload::UploadRun::photoDone, this, &UploadViewModel::onPhotoDone);
    connect(run_, &upload::UploadRun::finished, this, &UploadViewModel::onRunFinished);
    if (watch_)
        watch_->setHeld(true);
    emit runCreated(run_);
    run_->start();
}

void UploadViewModel::onPhotoDone(int completed) {
    progress_ = runTotal_ > 0 ? double(completed - 1) / double(runTotal_) : 0;
    uploadsLeft_ = runTotal_ - completed;
    // Upload remaining ends with its list: photos passed over as uploaded may still follow.
    const bool countReached = !remainingRun_ && completed == runTotal_;
    if (countReached) {
        progress_ = 0;
        uploading_ = false;
    }
    timeLeftText_ = upload::timeLeftText(run_ ? run_->timeLeft(uploadsLeft_) : std::nullopt,
                                         [this](const char* key) { return text(key); });
    emit progressChanged();
    emit uploadsLeftChanged();
    emit timeLeftChanged();
    if (countReached)
        emit uploadingChanged();
}

void UploadViewModel::onRunFinished() {
    if (!run_)
        return;
    const upload::RunSummary& summary = run_->summary();
    const auto lookup = [this](const char* key) { return text(key); };
    const bool wasUploading = uploading_;
    const bool wasCancelRequested = cancelRequested_;
    progress_ = 0;
    uploading_ = false;
    photoModel_->setSending({});
    // The flag is cleared only when the run stopped for it; set during the last photo, it stops
    // the next run at its first photo.
    if (summary.end == upload::RunSummary::End::cancelled)
        cancelRequested_ = false;
    if (summary.end == upload::RunSummary::End::stopped) {
        const QString where = summary.stoppedAt.isEmpty() ? sourceFolder_ : summary.stoppedAt;
        runError_ = QStringLiteral("%1 %2: %3")
                        .arg(text("uploadView.uploadFailed"), where,
                             upload::failureText(summary.failure, lookup));
    }
    runSummary_ = upload::summaryLine(summary, lookup);
    lastRunInterrupted_ = summary.end != upload::RunSummary::End::finished;
    timeLeftText_.clear();
    emit progressChanged();
    if (wasCancelRequested != cancelRequested_)
        emit cancelRequestedChanged();
    if (wasUploading)
        emit uploadingChanged();
    emit timeLeftChanged();
    if (summary.end == upload::RunSummary::End::finished && summary.refused.empty() &&
        summary.skipped.empty())
        setNotice(text("uploadView.allUploaded"));
    emit reportChanged();
    // The journal now holds this run's photos too.
    refreshResume();
    // A long run that ended while the user worked elsewhere: the desktop tells them.
    if (runClock_.isValid() && runClock_.elapsed() > notifyAfter_.count() &&
        QGuiApplication::applicationState() != Qt::ApplicationActive)
        DesktopNotifier().notify(runSummary_, eventTitle());
    runClock_.invalidate();
    emit runFinished();
    // Photos that arrived during the run go now.
    if (watch_)
        watch_->setHeld(false);
}

// ---- leaving the screen ----

QString UploadViewModel::eventPageUrl() const {
    if (!eventModel_)
        return {};
    return QString::fromStdString(screens::eventPageUrl(service::webFrontEndBaseUrl().toStdString(),
                                                        eventModel_->EtkinlikId));
}

void UploadViewModel::openEventPage() {
    const QString url = eventPageUrl();
    if (url.isEmpty())
        return;
    if (urlOpener_) {
        urlOpener_(url);
        return;
    }
    if (!engine::EngineBinding::isAvailable())
        return;
    // Through the engine's URL launcher; its answer is not awaited.
    static engine::MethodChannel launcher(engine::EngineBinding::ensureInitialized().messenger(),
                                          QStringLiteral("velmora/url_launcher"));
    launcher.invokeMethod(QStringLiteral("launch"), QVariantMap{{QStringLiteral("url"), url}});
}

void UploadViewModel::changeEvent() {
    setKeepWatching(false);
    emit changeEventRequested();
}

void UploadViewModel::logout() {
    setKeepWatching(false);
    emit logoutRequested();
}

} // namespace snapvane::screens
