#pragma once

// The CPU- and disk-heavy steps of an upload run and of the QR export. Each starts on Qt's
// global thread pool and returns a WorkerJob; the caller awaits `job.done` and then calls
// `job.take()`, so the window keeps drawing and answering while a large photo is prepared.

#include "app/upload/decoded_photo.h"

#include <QFuture>
#include <QString>
#include <QtConcurrent>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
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
template <typename Work> auto startOnWorker(Work work) -> WorkerJob<decltype(work())> {
    WorkerJob<decltype(work())> job;
    job.done = QtConcurrent::run([outcome = job.outcome, work = std::move(work)]() mutable {
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    return job;
}

// The photo decoded; nullptr when it is no image. Read errors arrive as exceptions.
WorkerJob<std::shared_ptr<DecodedPhoto>> decodeOnWorker(const std::filesystem::path& photo);

// A prepared photo's work file and the Base64 text of its bytes.
struct PreparedFile {
    std::filesystem::path outputFile;
    std::string base64;
};

// Turns, scales and encodes the decoded photo and writes it to folder/out/<name>.
WorkerJob<PreparedFile> prepareOnWorker(std::shared_ptr<DecodedPhoto> photo,
                                        const std::filesystem::path& folder,
                                        const std::filesystem::path& source);

// The length of a file as the file system reports it.
WorkerJob<std::int64_t> fileLengthOnWorker(const std::filesystem::path& file);

// The QR picture as PNG bytes, or nothing when the text does not fit a QR code.
WorkerJob<std::optional<std::vector<std::uint8_t>>> renderQrOnWorker(const std::string& text);

} // namespace snapvane::upload
