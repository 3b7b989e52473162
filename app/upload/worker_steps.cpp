#include "worker_steps.h"

#include "app/upload/photo_preparation.h"
#include "app/upload/qr_picture.h"

#include <QByteArray>

namespace snapvane::upload {

std::filesystem::path toPath(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

QString fromPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

WorkerJob<std::shared_ptr<DecodedPhoto>> decodeOnWorker(const std::filesystem::path& photo) {
    return startOnWorker([photo]() -> std::shared_ptr<DecodedPhoto> {
        std::optional<DecodedPhoto> decoded = decodePhoto(photo);
        if (!decoded)
            return nullptr;
        return std::make_shared<DecodedPhoto>(std::move(*decoded));
    });
}

WorkerJob<PreparedFile> prepareOnWorker(std::shared_ptr<DecodedPhoto> photo,
                                        const std::filesystem::path& folder,
                                        const std::filesystem::path& source) {
    return startOnWorker([photo = std::move(photo), folder, source]() {
        const std::vector<std::uint8_t> jpeg = encodeUploadJpeg(resizeForUpload(std::move(*photo)));
        PreparedFile prepared;
        prepared.outputFile = writeOutputFile(folder, source, jpeg);
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(jpeg.data()),
                                                         static_cast<qsizetype>(jpeg.size()));
        prepared.base64 = bytes.toBase64().toStdString();
        return prepared;
    });
}

WorkerJob<std::int64_t> fileLengthOnWorker(const std::filesystem::path& file) {
    return startOnWorker(
        [file]() { return static_cast<std::int64_t>(std::filesystem::file_size(file)); });
}

WorkerJob<std::optional<std::vector<std::uint8_t>>> renderQrOnWorker(const std::string& text) {
    return startOnWorker([text]() { return renderQrPng(text); });
}

} // namespace snapvane::upload
