// The upload screen's QR picture: drawn on a worker once the screen is complete, saved whole or
// not at all into a folder the user picks.
#include "app/screens/upload_view_model.h"

#include "app/screens/event_links.h"
#include "app/screens/screens_logging.h"
#include "app/settings/folder_memory.h"
#include "app/upload/worker_steps.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QSaveFile>

namespace snapvane::screens {

void UploadViewModel::prepareQrImage() {
    // A call without an event leaves qrStarted_ unset, so a later call can still draw; once
    // started, further calls do nothing.
    if (qrStarted_ || !eventModel())
        return;
    qrStarted_ = true;
    // Set before the coroutine runs, because saveQrImageTask uses it to tell a picture still being
    // drawn from one that failed.
    qrPending_ = true;
    [](QPointer<UploadViewModel> self) -> QCoro::Task<> {
        co_await self->prepareQrImageTask();
    }(this);
}

QCoro::Task<> UploadViewModel::prepareQrImageTask() {
    QPointer<UploadViewModel> self(this);
    std::optional<std::vector<std::uint8_t>> png;
    try {
        auto drawing = upload::renderQrOnWorker(eventModel()->Karekod);
        // The result is taken only once the worker is done. An exception on the way leaves png
        // empty and the task goes on to signal.
        co_await drawing.done;
        png = drawing.take();
    } catch (const std::exception& error) {
        qCWarning(lcScreens, "upload screen: QR code not drawn: %s", error.what());
    }
    if (!self)
        co_return;
    // Cleared before the signal, which goes out after a failed drawing too: a save waiting for
    // qrImageChanged must wake either way, and then finds qrImage_ empty.
    qrPending_ = false;
    if (png)
        qrImage_ = QByteArray(reinterpret_cast<const char*>(png->data()),
                              static_cast<qsizetype>(png->size()));
    emit qrImageChanged();
}

QString UploadViewModel::qrFilePath(const QString& folder) const {
    return folder + QLatin1Char('/') +
           QString::fromStdString(screens::qrFileName(eventTitle().toStdString()));
}

void UploadViewModel::saveQrImage() {
    [](QPointer<UploadViewModel> self) -> QCoro::Task<> {
        co_await self->saveQrImageTask();
        // Also signalled when no folder was picked or the save failed; the notice tells the
        // outcomes apart.
        if (self)
            emit self->qrSaveFinished();
    }(this);
}

QCoro::Task<> UploadViewModel::saveQrImageTask() {
    QPointer<UploadViewModel> self(this);
    using Purpose = settings::FolderMemory::Purpose;
    const std::optional<QString> folder =
        picker_ ? picker_->pickFolderFrom(text("uploadView.qrPath"),
                                          folderMemory().startFolder(Purpose::qrCode))
                : std::nullopt;
    if (!folder)
        co_return;
    // Kept under its own purpose, so saving a picture does not move the photo dialog's start
    // folder.
    folderMemory().remember(Purpose::qrCode, *folder);
    // The picture may still be drawing: wait for it rather than write nothing.
    if (qrPending_)
        co_await qCoro(this, &UploadViewModel::qrImageChanged);
    // The screen may have closed while the drawing was awaited.
    if (!self)
        co_return;
    if (!qrImage_) {
        setNotice(text("uploadView.qrNotReady"));
        co_return;
    }
    const QString path = qrFilePath(*folder);
    // Written whole or not at all: a failure never leaves an empty or partial picture.
    QSaveFile file(path);
    // A short write counts as a failure. Only commit puts the new file in place, so when an
    // earlier step fails a picture already at this path stays as it was.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(*qrImage_) == qrImage_->size() && file.commit();
    if (!written) {
        qCWarning(lcScreens, "upload screen: cannot save %s: %s", qUtf8Printable(path),
                  qUtf8Printable(file.errorString()));
        setNotice(QStringLiteral("%1 %2").arg(text("uploadView.qrSaveFailed"), path));
        co_return;
    }
    setNotice(QStringLiteral("%1 %2").arg(text("uploadView.qrSaved"), path));
}

} // namespace snapvane::screens
