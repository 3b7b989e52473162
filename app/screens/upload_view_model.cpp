#include "upload_view_model.h"

#include "app/service/deployment_settings.h"
#include "app/service/event_service.h"
#include "app/shell/localization.h"
#include "app/upload/event_links.h"
#include "app/upload/grid_metrics.h"
#include "app/upload/native_folder_picker.h"
#include "app/upload/photo_listing.h"
#include "app/upload/worker_steps.h"

#include "snapvane/engine_binding.h"
#include "snapvane/method_channel.h"

#include <QCoroFuture>
#include <QCoroSignal>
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

QString fileNameOf(const std::filesystem::path& path) {
    return fromPath(path.filename());
}

} // namespace

UploadViewModel::UploadViewModel(QObject* parent)
    : QObject(parent), picker_(std::make_shared<upload::NativeFolderPicker>()) {}

UploadViewModel::~UploadViewModel() = default;

QString UploadViewModel::text(const char* key) const {
    const QString name = QLatin1String(key);
    return shell::Localization::current() ? shell::Localization::current()->translate(name) : name;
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
    return QStringLiteral("%1 %2").arg(photos_.size()).arg(text("uploadView.photos"));
}

QString UploadViewModel::uploadsLeftText() const {
    return QStringLiteral("%1 %2").arg(uploadsLeft_).arg(text("uploadView.uploadsLeft"));
}

QString UploadViewModel::progressText() const {
    return text("uploadView.uploading") + QLatin1Char(' ') + currentFileName_;
}

int UploadViewModel::thumbnailColumnsForWidth(double width) const {
    return upload::GridMetrics::thumbnails(width).columns;
}

double UploadViewModel::thumbnailTileWidthForWidth(double width) const {
    return upload::GridMetrics::thumbnails(width).tileWidth;
}

QString UploadViewModel::photoFileName(const QString& photo) const {
    return fromPath(toPath(photo).filename());
}

void UploadViewModel::componentComplete() {
    prepareQrImage();
}

// ---- folder choice ----

void UploadViewModel::chooseFolder() {
    const std::optional<QString> folder =
        picker_ ? picker_->pickFolder(text("uploadView.selectFile")) : std::nullopt;
    if (!folder)
        return;
    sourceFolder_ = *folder;
    emit sourceFolderChanged();

    std::vector<std::filesystem::path> listed;
    try {
        listed = upload::listPhotos(toPath(*folder));
    } catch (const std::exception& error) {
        diagnostic(
            QStringLiteral("cannot list %1: %2").arg(*folder, QString::fromUtf8(error.what())));
        return;
    }
    totalPhotos_ = static_cast<int>(listed.size());
    uploadsLeft_ = totalPhotos_;
    emit totalPhotosChanged();
    emit uploadsLeftChanged();

    QStringList paths;
    for (const std::filesystem::path& photo : listed)
        paths << fromPath(photo);
    photos_ = paths;
    folderChosen_ = true;
    emit photosChanged();
    emit folderChosenChanged();
}

void UploadViewModel::clearPhotos() {
    photos_.clear();
    folderChosen_ = false;
    emit photosChanged();
    emit folderChosenChanged();
}

void UploadViewModel::dismissReport() {
    runError_.clear();
    refusedPhotos_.clear();
    skippedPhotos_.clear();
    emit reportChanged();
    setNotice(QString());
}

// ---- upload run ----

void UploadViewModel::startUpload() {
    if (uploading_ || sourceFolder_.isEmpty())
        return;
    uploading_ = true;
    emit uploadingChanged();
    [](QPointer<UploadViewModel> self, QString folder) -> QCoro::Task<> {
        co_await self->runUpload(folder);
    }(this, sourceFolder_);
}

void UploadViewModel::finishRun() {
    if (runError_.isEmpty() && refusedPhotos_.isEmpty() && skippedPhotos_.isEmpty())
        setNotice(text("uploadView.allUploaded"));
    emit reportChanged();
    emit runFinished();
}

QCoro::Task<> UploadViewModel::runUpload(QString folder) {
    QPointer<UploadViewModel> self(this);
    runError_.clear();
    refusedPhotos_.clear();
    skippedPhotos_.clear();
    emit reportChanged();
    setNotice(QString());

    const std::filesystem::path folderPath = toPath(folder);
    std::vector<std::filesystem::path> list;
    try {
        list = upload::listPhotos(folderPath);
    } catch (const std::exception& error) {
        runError_ =
            QStringLiteral("%1 %2: %3")
                .arg(text("uploadView.uploadFailed"), folder, QString::fromUtf8(error.what()));
        diagnostic(runError_);
        progress_ = 0;
        uploading_ = false;
        emit progressChanged();
        emit uploadingChanged();
        finishRun();
        co_return;
    }

    const std::shared_ptr<const service::EventModel> event = eventModel_;
    int uploaded = 0;
    for (const std::filesystem::path& photo : list) {
        const QString name = fileNameOf(photo);
        std::filesystem::path workFile;
        QString failure;
        try {
            auto decoding = upload::decodeOnWorker(photo);
            co_await decoding.done;
            std::shared_ptr<upload::DecodedPhoto> decoded = decoding.take();
            if (!self)
                co_return;
            if (!decoded) {
                skippedPhotos_ << name;
                continue;
            }
            if (cancelRequested_) {
                progress_ = 0;
                cancelRequested_ = false;
                uploading_ = false;
                emit progressChanged();
                emit cancelRequestedChanged();
                emit uploadingChanged();
                emit reportChanged();
                emit runFinished();
                co_return;
            }
            auto preparing = upload::prepareOnWorker(std::move(decoded), folderPath, photo);
            co_await preparing.done;
            upload::PreparedFile prepared = preparing.take();
            workFile = prepared.outputFile;
            auto measuring = upload::fileLengthOnWorker(workFile);
            co_await measuring.done;
            const std::int64_t length = measuring.take();
            if (!self)
                co_return;

            const QString fileName = fileNameOf(workFile);
            currentFileName_ = fileName;
            emit currentFileNameChanged();

            if (!event)
                throw std::runtime_error("the screen has no event");
            service::PhotoUploadRequest request = service::PhotoUploadRequest::forPhoto(
                event->EtkinlikId, event->EtkinlikDizini, fileName.toStdString(), length,
                std::move(prepared.base64));
            const service::PhotoUploadResponse response =
                co_await service::EventService::instance().uploadPhoto(std::move(request));
            if (!self)
                co_return;
            std::filesystem::remove(workFile);
            workFile.clear();
            // A refused photo counts for the progress, but it is not uploaded: the user is told.
            if (!response.BasariDurumu)
                refusedPhotos_ << QVariantMap{
                    {QStringLiteral("name"), fileName},
                    {QStringLiteral("message"), QString::fromStdString(response.Mesaj)}};
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!failure.isEmpty()) {
            if (!workFile.empty()) {
                std::error_code ignored;
                std::filesystem::remove(workFile, ignored);
            }
            if (!self)
                co_return;
            // The run stops at this photo; the screen goes back to its list and says why.
            runError_ =
                QStringLiteral("%1 %2: %3").arg(text("uploadView.uploadFailed"), name, failure);
            diagnostic(runError_);
            progress_ = 0;
            uploading_ = false;
            emit progressChanged();
            emit uploadingChanged();
            finishRun();
            co_return;
        }

        progress_ = totalPhotos_ > 0 ? double(uploaded) / double(totalPhotos_) : 0;
        ++uploaded;
        uploadsLeft_ = totalPhotos_ - uploaded;
        const bool countReached = uploaded == totalPhotos_;
        if (countReached) {
            progress_ = 0;
            uploading_ = false;
        }
        emit progressChanged();
        emit uploadsLeftChanged();
        if (countReached) {
            emit uploadingChanged();
            finishRun();
            co_return;
        }
    }

    progress_ = 0;
    uploading_ = false;
    emit progressChanged();
    emit uploadingChanged();
    finishRun();
}

// ---- QR code ----

void UploadViewModel::prepareQrImage() {
    if (qrStarted_ || !eventModel_)
        return;
    qrStarted_ = true;
    qrPending_ = true;
    [](QPointer<UploadViewModel> self) -> QCoro::Task<> {
        co_await self->prepareQrImageTask();
    }(this);
}

QCoro::Task<> UploadViewModel::prepareQrImageTask() {
    QPointer<UploadViewModel> self(this);
    std::optional<std::vector<std::uint8_t>> png;
    try {
        auto drawing = upload::renderQrOnWorker(eventModel_->Karekod);
        co_await drawing.done;
        png = drawing.take();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("QR code not drawn: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!self)
        co_return;
    qrPending_ = false;
    if (png)
        qrImage_ = QByteArray(reinterpret_cast<const char*>(png->data()),
                              static_cast<qsizetype>(png->size()));
    emit qrImageChanged();
}

QString UploadViewModel::qrFilePath(const QString& folder) const {
    return folder + QLatin1Char('/') +
           QString::fromStdString(upload::qrFileName(eventTitle().toStdString()));
}

void UploadViewModel::saveQrImage() {
    [](QPointer<UploadViewModel> self) -> QCoro::Task<> {
        co_await self->saveQrImageTask();
        if (self)
            emit self->qrSaveFinished();
    }(this);
}

QCoro::Task<> UploadViewModel::saveQrImageTask() {
    QPointer<UploadViewModel> self(this);
    const std::optional<QString> folder =
        picker_ ? picker_->pickFolder(text("uploadView.qrPath")) : std::nullopt;
    if (!folder)
        co_return;
    // The picture may still be drawing: wait for it rather than write nothing.
    if (qrPending_)
        co_await qCoro(this, &UploadViewModel::qrImageChanged);
    if (!self)
        co_return;
    if (!qrImage_) {
        setNotice(text("uploadView.qrNotReady"));
        co_return;
    }
    const QString path = qrFilePath(*folder);
    // Written whole or not at all: a failure never leaves an empty or partial picture.
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(*qrImage_) == qrImage_->size() && file.commit();
    if (!written) {
        diagnostic(QStringLiteral("cannot save %1: %2").arg(path, file.errorString()));
        setNotice(QStringLiteral("%1 %2").arg(text("uploadView.qrSaveFailed"), path));
        co_return;
    }
    setNotice(QStringLiteral("%1 %2").arg(text("uploadView.qrSaved"), path));
}

// ---- leaving the screen ----

QString UploadViewModel::eventPageUrl() const {
    if (!eventModel_)
        return {};
    return QString::fromStdString(
        upload::eventPageUrl(service::webFrontEndBaseUrl().toStdString(), eventModel_->EtkinlikId));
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
    emit changeEventRequested();
}

void UploadViewModel::logout() {
    emit logoutRequested();
}

} // namespace snapvane::screens
