// snapvane-cli qr (--text TEXT | --text-file FILE) OUTPUT.png: writes the event QR picture.
#include "cli_support.h"
#include "command_registry.h"

#include "app/upload/qr_picture.h"

#include <QFile>
#include <QSaveFile>

namespace {

using namespace snapvane::cli;

const QString usage = QStringLiteral("qr (--text TEXT | --text-file FILE) OUTPUT.png");

int usageError() {
    printError(QStringLiteral("usage: snapvane-cli ") + usage);
    return exitUsage;
}

int run(const QStringList& args) {
    if (args.size() != 3 || args[2].isEmpty())
        return usageError();
    QByteArray text;
    if (args[0] == QLatin1String("--text")) {
        text = args[1].toUtf8();
    } else if (args[0] == QLatin1String("--text-file")) {
        // The file's bytes are taken as they are: they are the UTF-8 text.
        QFile file(args[1]);
        if (!file.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("cannot read %1: %2").arg(args[1], file.errorString()));
            return exitFailure;
        }
        text = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            printError(QStringLiteral("cannot read %1: %2").arg(args[1], file.errorString()));
            return exitFailure;
        }
    } else {
        return usageError();
    }
    const auto png = snapvane::upload::renderQrPng(std::string_view(text.constData(), text.size()));
    if (!png) {
        printError(QStringLiteral("text does not fit a QR code: %1 UTF-8 bytes, at most %2")
                       .arg(text.size())
                       .arg(snapvane::upload::maxQrTextBytes));
        return exitNotAnImage;
    }
    QSaveFile output(args[2]);
    if (!output.open(QIODevice::WriteOnly) ||
        output.write(reinterpret_cast<const char*>(png->data()), qint64(png->size())) !=
            qint64(png->size()) ||
        !output.commit()) {
        printError(QStringLiteral("cannot write %1: %2").arg(args[2], output.errorString()));
        return exitFailure;
    }
    return exitOk;
}

const CommandRegistration registration{{QStringLiteral("qr"), usage, run}};

} // namespace
