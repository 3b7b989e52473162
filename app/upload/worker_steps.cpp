#include "worker_steps.h"

#include "app/upload/photo_preparation.h"
#include "app/upload/qr_picture.h"

#include <QByteArray>
#include <QCoroFuture>
#include <QtConcurrent>

namespace snapvane::upload {

namespace {

// Runs work on the global thread pool and awaits it. The result and any exception travel in a
// shared state of our own: the future only signals completion, so an exception keeps its type
// and message instead of becoming an unhandled-exception wrapper.
template <typename Work>
auto onWorker(Work work) -> QCoro::Task<decltype(work())>
{
    using Result = decltype(work());
    struct State {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    co_await QtConcurrent::run([state, work = std::move(work)]() mutable {
        try {
            state->value.emplace(work());
        } catch (...) {
            state->error = std::current_exception();
        }
    });
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(*state->value);
}

} // namespace

std::filesystem::path toPath(const QString& text) { return std::filesystem::path(text.toStdU16String()); }

QString fromPath(const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); }

QCoro::Task<std::shared_ptr<DecodedPhoto>> decodeOnWorker(std::filesystem::path photo)
{
    co_return co_await onWorker([photo]() -> std::shared_ptr<DecodedPhoto> {
        std::optional<DecodedPhoto> decoded = decodePhoto(photo);
        if (!decoded)
            return nullptr;
        return std::make_shared<DecodedPhoto>(std::move(*decoded));
    });
}

QCoro::Task<PreparedFile> prepareOnWorker(std::shared_ptr<DecodedPhoto> photo, std::filesystem::path folder,
                                          std::filesystem::path source)
{
    co_return co_await onWorker([photo, folder, source]() {
        const std::vector<std::uint8_t> jpeg = encodeUploadJpeg(resizeForUpload(std::move(*photo)));
        PreparedFile prepared;
        prepared.outputFile = writeOutputFile(folder, source, jpeg);
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(jpeg.data()),
                                                         static_cast<qsizetype>(jpeg.size()));
        prepared.base64 = bytes.toBase64().toStdString();
        return prepared;
    });
}

QCoro::Task<std::int64_t> fileLengthOnWorker(std::filesystem::path file)
{
    co_return co_await onWorker([file]() { return static_cast<std::int64_t>(std::filesystem::file_size(file)); });
}

QCoro::Task<std::optional<std::vector<std::uint8_t>>> renderQrOnWorker(std::string text)
{
    co_return co_await onWorker([text]() { return renderQrPng(text); });
}

} // namespace snapvane::upload
