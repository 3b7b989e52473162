#pragma once

// The CPU- and disk-heavy steps of an upload run and of the QR export, run on a worker thread and
// awaited, so that the window keeps drawing and answering while a 24-megapixel photo is prepared.

#include "app/upload/decoded_photo.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace snapvane::upload {

std::filesystem::path toPath(const QString& text);
QString fromPath(const std::filesystem::path& path);

// The photo decoded (nothing: not an image). Throws on read errors.
QCoro::Task<std::shared_ptr<DecodedPhoto>> decodeOnWorker(std::filesystem::path photo);

// A prepared photo's work file and the Base64 text of its bytes.
struct PreparedFile {
    std::filesystem::path outputFile;
    std::string base64;
};

// Turns, scales and encodes the decoded photo and writes it to folder/out/<name>.
QCoro::Task<PreparedFile> prepareOnWorker(std::shared_ptr<DecodedPhoto> photo, std::filesystem::path folder,
                                          std::filesystem::path source);

// The length of a file as the file system reports it.
QCoro::Task<std::int64_t> fileLengthOnWorker(std::filesystem::path file);

// The QR picture as PNG bytes, or nothing when the text does not fit a QR code.
QCoro::Task<std::optional<std::vector<std::uint8_t>>> renderQrOnWorker(std::string text);

} // namespace snapvane::upload
