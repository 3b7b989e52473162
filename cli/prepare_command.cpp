// snapvane-cli prepare PHOTO OUTPUT.jpg: writes exactly the bytes that would be uploaded.
#include "cli_support.h"
#include "command_registry.h"
#include "invocation.h"

#include "app/imaging/photo_preparation.h"

#include <QFile>
#include <QSaveFile>

#include <exception>
#include <filesystem>

namespace {

using namespace snapvane::cli;

int run(const Invocation& invocation) {
    const QStringList& args = invocation.arguments();
#ifdef _WIN32
    // Native paths are UTF-16; a narrow string would pass through the C locale and lose ı, ş, ğ.
    const std::filesystem::path photo(args[0].toStdU16String());
#else
    const std::filesystem::path photo(QFile::encodeName(args[0]).toStdString());
#endif
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        bytes = snapvane::imaging::preparePhoto(photo);
    } catch (const std::exception& error) {
        const QString why = QString::fromLocal8Bit(error.what());
        printError(why.contains(args[0]) ? why : QStringLiteral("%1: %2").arg(args[0], why));
        return exitFailure;
    }
    if (!bytes) {
        printError(QStringLiteral("not an image: ") + args[0]);
        return exitNotAnImage;
    }
    // Written under a temporary name and renamed, so a failure leaves no partial file.
    QSaveFile output(args[1]);
    if (!output.open(QIODevice::WriteOnly) ||
        output.write(reinterpret_cast<const char*>(bytes->data()), qint64(bytes->size())) !=
            qint64(bytes->size()) ||
        !output.commit()) {
        printError(QStringLiteral("cannot write %1: %2").arg(args[1], output.errorString()));
        return exitFailure;
    }
    return exitOk;
}

const CommandRegistration registration{{
    .name = QStringLiteral("prepare"),
    .summary = QStringLiteral("Write the exact JPEG bytes an upload would send."),
    .details = QStringLiteral("Turned upright, 2000 px on the longer side, quality 90, 300 dpi."),
    .arguments = {{QStringLiteral("PHOTO"), QStringLiteral("The photo to prepare.")},
                  {QStringLiteral("OUTPUT.jpg"), QStringLiteral("Where to write the result.")}},
    .run = run,
}};

} // namespace
