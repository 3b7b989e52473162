/*
 * Puts the slow steps of an upload on pool threads: preparing photos, journal changes, work files,
 * request bodies and QR pictures. Each function captures its inputs by value or by move, so a job
 * does not depend on the caller's variables, and shared pointers keep the journal and the work
 * folder alive until the job is done with them. Whatever a step throws is kept in the job and
 * comes out of take().
 */
#include "app/upload/worker_steps.h"

#include "app/imaging/photo_preparation.h"
#include "app/imaging/thread_priority.h"
#include "app/journal/content_digest.h"
#include "app/qr/qr_picture.h"
#include "app/service/photo_upload_request.h"

#include <QFile>

#include <system_error>

namespace snapvane::upload {

std::filesystem::path toPath(const QString& text) {
    // Goes through UTF-16, QString's own encoding, so that names outside the local narrow encoding
    // survive on Windows.
    return std::filesystem::path(text.toStdU16String());
}

QString fromPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

WorkerJob<PreparedPhoto>
prepareAheadOnWorker(QThreadPool* pool, const std::filesystem::path& source,
                     std::shared_ptr<const journal::UploadedPhotos> uploaded,
                     std::optional<BodyEvent> event) {
    return startOnWorker(pool, [source, uploaded = std::move(uploaded),
                                event = std::move(event)]() {
        // The UI thread and the request on the wire come first whenever they want a core.
        imaging::lowerCurrentThreadPriority();
        PreparedPhoto prepared;
        // The metadata first: a file changed while it is read then no longer matches its row.
        prepared.fingerprint = journal::PhotoFingerprint::of(source);
        prepared.sha256 = journal::ContentDigest::ofFile(source);
        // Tested before decoding, which is the costly part. The fingerprint and the digest are
        // already set, so the caller gets them on this early return and on the skip below. Without
        // a list, no photo counts as uploaded.
        if (uploaded && uploaded->isUploaded(prepared.fingerprint, prepared.sha256)) {
            prepared.alreadyUploaded = true;
            return prepared;
        }
        // Holds either a skip reason or the decoded photo; the std::get below relies on the skip
        // case having returned.
        auto decoded = imaging::decodePhotoOrSkip(source);
        if (auto* skip = std::get_if<imaging::PhotoSkip>(&decoded)) {
            prepared.skip = *skip;
            return prepared;
        }
        prepared.jpeg = imaging::encodeUploadJpeg(
            imaging::resizeForUpload(std::move(std::get<imaging::DecodedPhoto>(decoded))));
        // Wraps the JPEG buffer without copying it, so prepared.jpeg must not change while bytes
        // is in use; toBase64 then makes text of its own.
        const QByteArray bytes =
            QByteArray::fromRawData(reinterpret_cast<const char*>(prepared.jpeg.data()),
                                    static_cast<qsizetype>(prepared.jpeg.size()));
        prepared.base64 = bytes.toBase64().toStdString();
        // The length passed on is that of the JPEG, not of its Base64 text: 3,000,000 bytes become
        // 4,000,000 characters, yet 3,000,000 is sent as the length.
        if (event)
            prepared.body =
                QByteArray::fromStdString(service::PhotoUploadRequest::forPhoto(
                                              event->id, event->folder, source.filename().string(),
                                              std::int64_t(prepared.jpeg.size()), prepared.base64)
                                              .toJsonText());
        // The body holds the Base64 text twice; a second copy is not kept beside it.
        prepared.base64 = std::string();
        return prepared;
    });
}

WorkerJob<bool> journalOnWorker(std::shared_ptr<journal::UploadJournal> journal,
                                std::function<bool(journal::UploadJournal&)> change) {
    // The journal must not be null, as it is dereferenced unchecked. An empty change throws
    // std::bad_function_call, which reaches the caller through take().
    return startOnWorker([journal = std::move(journal), change = std::move(change)]() {
        return change(*journal);
    });
}

WorkerJob<bool> recordAcceptedOnWorker(std::shared_ptr<journal::UploadJournal> journal,
                                       journal::JournalScope scope,
                                       journal::AcceptedUpload upload) {
    return startOnWorker(
        [journal = std::move(journal), scope = std::move(scope), upload = std::move(upload)]() {
            return journal->recordAccepted(scope, upload);
        });
}

WorkerJob<std::filesystem::path> writeWorkFileOnWorker(std::shared_ptr<WorkFolder> folder,
                                                       const std::filesystem::path& source,
                                                       std::vector<std::uint8_t> jpeg) {
    // Sharing the folder keeps its destructor from deleting the fallback folder during the write.
    // WorkFolder has no lock, so one write must end before the next starts.
    return startOnWorker([folder = std::move(folder), source, jpeg = std::move(jpeg)]() {
        return folder->write(source, jpeg);
    });
}

WorkerJob<std::int64_t> fileLengthOnWorker(const std::filesystem::path& file) {
    // A missing file makes file_size throw, so the caller learns of it in take() rather than by a
    // special length.
    return startOnWorker(
        [file]() { return static_cast<std::int64_t>(std::filesystem::file_size(file)); });
}

WorkerJob<QByteArray> uploadBodyOnWorker(std::int64_t eventId, std::string eventFolder,
                                         std::string fileName, std::int64_t length,
                                         std::string base64) {
    // The closure is mutable so that base64 can really be moved into the request; in a const
    // closure std::move would copy the large text.
    return startOnWorker([eventId, eventFolder = std::move(eventFolder),
                          fileName = std::move(fileName), length,
                          base64 = std::move(base64)]() mutable {
        const service::PhotoUploadRequest request = service::PhotoUploadRequest::forPhoto(
            eventId, eventFolder, fileName, length, std::move(base64));
        return QByteArray::fromStdString(request.toJsonText());
    });
}

WorkerJob<QByteArray> uploadBodyOfFileOnWorker(std::int64_t eventId, std::string eventFolder,
                                               std::string fileName, std::filesystem::path file) {
    return startOnWorker([eventId, eventFolder = std::move(eventFolder),
                          fileName = std::move(fileName), file = std::move(file)]() {
        QFile work(fromPath(file));
        // QFile reports a failed open only by its return value, so it is turned into an exception
        // that take() can rethrow.
        if (!work.open(QIODevice::ReadOnly))
            throw std::system_error(std::make_error_code(std::errc::io_error));
        // The length in the request is taken from the bytes read here, so it agrees with the
        // content sent.
        const QByteArray bytes = work.readAll();
        return QByteArray::fromStdString(
            service::PhotoUploadRequest::forPhoto(eventId, eventFolder, fileName, bytes.size(),
                                                  bytes.toBase64().toStdString())
                .toJsonText());
    });
}

WorkerJob<bool> removeFileOnWorker(const std::filesystem::path& file) {
    // A file that is already gone gives false, not an exception, so removing twice does no harm.
    return startOnWorker([file]() { return std::filesystem::remove(file); });
}

WorkerJob<std::optional<std::vector<std::uint8_t>>> renderQrOnWorker(const std::string& text) {
    return startOnWorker([text]() { return qr::renderQrPng(text); });
}

} // namespace snapvane::upload
