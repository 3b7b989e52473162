#pragma once

// The CPU- and disk-heavy steps of an upload run and of the QR export. Each starts on a thread
// pool (Qt's global one unless given) and returns a WorkerJob; the caller awaits `job.done` and
// then calls `job.take()`, so the window keeps drawing and answering while a large photo is
// prepared.

#include "app/imaging/photo_skip.h"
#include "app/journal/journal_scope.h"
#include "app/journal/photo_fingerprint.h"
#include "app/journal/upload_journal.h"
#include "app/journal/uploaded_photos.h"
#include "app/upload/work_folder.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace snapvane::upload {

std::filesystem::path toPath(const QString& text);
QString fromPath(const std::filesystem::path& path);

// The result and any exception travel in a state of our own: the future only signals the end,
// so an exception keeps its type and message.
template <typename Result> struct WorkerJob {
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    QFuture<void> done;
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();

    Result take() {
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        return std::move(*outcome->value);
    }
};

// Not a coroutine on purpose: callables passed by value into coroutine frames are destroyed
// twice by the compiler we build with, so the worker function is captured here instead.
template <typename Work>
auto startOnWorker(QThreadPool* pool, Work work) -> WorkerJob<decltype(work())> {
    WorkerJob<decltype(work())> job;
    job.done = QtConcurrent::run(pool, [outcome = job.outcome, work = std::move(work)]() mutable {
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    return job;
}

template <typename Work> auto startOnWorker(Work work) -> WorkerJob<decltype(work())> {
    return startOnWorker(QThreadPool::globalInstance(), std::move(work));
}

// A photo prepared ahead of its turn in a run: the upload JPEG and its Base64 text, or why the
// file is passed over. Nothing is written to disk yet.
struct PreparedPhoto {
    std::optional<imaging::PhotoSkip> skip;
    std::vector<std::uint8_t> jpeg;
    std::string base64;
    // What the journal keeps of the source file: its fingerprint taken before it was read, and
    // the SHA-256 of the bytes read.
    journal::PhotoFingerprint fingerprint;
    std::string sha256;
    // The same bytes were accepted before: nothing was prepared, nothing is to be sent.
    bool alreadyUploaded = false;
    // The request body made ahead for the work file's expected name (the source's) and length
    // (the JPEG's), so that a photo's turn does not wait for it; empty without an event.
    QByteArray body;
};

// Decodes, turns, scales and encodes a photo on `pool`. With `uploaded`, a photo whose name,
// size, time and bytes match one of those is only read and hashed, not prepared.
// With `event`, the request body is made too.
struct BodyEvent {
    std::int64_t id = 0;
    std::string folder;
};
WorkerJob<PreparedPhoto>
prepareAheadOnWorker(QThreadPool* pool, const std::filesystem::path& source,
                     std::shared_ptr<const journal::UploadedPhotos> uploaded = {},
                     std::optional<BodyEvent> event = {});

// Runs `change` on the journal on a worker; its result when the job ends.
WorkerJob<bool> journalOnWorker(std::shared_ptr<journal::UploadJournal> journal,
                                std::function<bool(journal::UploadJournal&)> change);
// Records one accepted photo in the journal, committed when the job ends.
WorkerJob<bool> recordAcceptedOnWorker(std::shared_ptr<journal::UploadJournal> journal,
                                       journal::JournalScope scope, journal::AcceptedUpload upload);

// Writes a prepared photo's work file into the run's work folder; its path.
WorkerJob<std::filesystem::path> writeWorkFileOnWorker(std::shared_ptr<WorkFolder> folder,
                                                       const std::filesystem::path& source,
                                                       std::vector<std::uint8_t> jpeg);

// The length of a file as the file system reports it.
WorkerJob<std::int64_t> fileLengthOnWorker(const std::filesystem::path& file);

// The JSON body of a photo's upload request (PhotoUploadRequest::forPhoto, then toJsonText).
WorkerJob<QByteArray> uploadBodyOnWorker(std::int64_t eventId, std::string eventFolder,
                                         std::string fileName, std::int64_t length,
                                         std::string base64);

// The request body of a work file as written, read back from the disk.
WorkerJob<QByteArray> uploadBodyOfFileOnWorker(std::int64_t eventId, std::string eventFolder,
                                               std::string fileName, std::filesystem::path file);

// Deletes a file; false when there was none. Throws std::filesystem::filesystem_error.
WorkerJob<bool> removeFileOnWorker(const std::filesystem::path& file);

// The QR picture as PNG bytes, or nothing when the text does not fit a QR code.
WorkerJob<std::optional<std::vector<std::uint8_t>>> renderQrOnWorker(const std::string& text);

} // namespace snapvane::upload
