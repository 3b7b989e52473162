// snapvane-cli qr (--text TEXT | --text-file FILE) OUTPUT.png: writes the event QR picture.
#include "cli_support.h"
#include "command_registry.h"
#include "invocation.h"

#include "app/qr/qr_picture.h"

#include <QFile>
#include <QSaveFile>

namespace {

using namespace snapvane::cli;

// These names must stay above the registration: static objects in one source file are initialized
// in order, and the registration copies them.
const QString textOption = QStringLiteral("text");
const QString textFileOption = QStringLiteral("text-file");

int run(const Invocation& invocation) {
    const bool fromText = invocation.isSet(textOption);
    // Equal flags mean that both options were given or neither, and both cases are refused.
    if (fromText == invocation.isSet(textFileOption))
        return invocation.usageError(QStringLiteral("give either --text or --text-file"));
    const QString output = invocation.arguments().first();
    QByteArray text;
    if (fromText) {
        // The size limit counts UTF-8 bytes, not characters: "ş" takes two.
        text = invocation.value(textOption).toUtf8();
    } else {
        // The file's bytes are taken as they are: they are the UTF-8 text.
        const QString path = invocation.value(textFileOption);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
            return exitFailure;
        }
        text = file.readAll();
        // readAll returns whatever it got before an error, so without this check a cut-off text
        // could be encoded as if it were whole.
        if (file.error() != QFileDevice::NoError) {
            printError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
            return exitFailure;
        }
    }
    // The explicit size keeps zero bytes from ending the text early. The view only borrows the
    // bytes, so text has to live through the call.
    const auto png = snapvane::qr::renderQrPng(std::string_view(text.constData(), text.size()));
    if (!png) {
        printError(QStringLiteral("text does not fit a QR code: %1 UTF-8 bytes, at most %2")
                       .arg(text.size())
                       .arg(snapvane::qr::maxQrTextBytes));
        return exitNotAnImage;
    }
    // Opened only once the picture exists. The data goes to a temporary file that replaces the
    // output on commit; after an earlier failure, an existing picture stays as it was.
    QSaveFile file(output);
    // The order matters: commit runs only after a complete write, and its own failure is reported
    // too.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(png->data()), qint64(png->size())) !=
            qint64(png->size()) ||
        !file.commit()) {
        printError(QStringLiteral("cannot write %1: %2").arg(output, file.errorString()));
        return exitFailure;
    }
    return exitOk;
}

// The synopsis is spelled out because the default usage, [options] and the arguments, would not
// show that one of the two options is required.
const CommandRegistration registration{{
    .name = QStringLiteral("qr"),
    .summary = QStringLiteral("Write a text's QR code as a 2000 x 2000 PNG."),
    .synopsis = QStringLiteral("(--text TEXT | --text-file FILE) OUTPUT.png"),
    .arguments = {{QStringLiteral("OUTPUT.png"), QStringLiteral("Where to write the picture.")}},
    .options = {{textOption, QStringLiteral("The text to encode."), QStringLiteral("TEXT")},
                {textFileOption, QStringLiteral("A file whose bytes (UTF-8) are the text."),
                 QStringLiteral("FILE")}},
    .run = run,
}};

} // namespace
