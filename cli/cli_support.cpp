#include "cli_support.h"

#include <cstdio>

namespace snapvane::cli {

std::optional<ServiceOptions> takeServiceOptions(QStringList& args) {
    ServiceOptions options;
    for (int i = 0; i < args.size();) {
        const QString& arg = args[i];
        QString* target = nullptr;
        if (arg == QLatin1String("--service-url"))
            target = &options.serviceUrl;
        else if (arg == QLatin1String("--ca-file"))
            target = &options.caFile;
        if (!target) {
            ++i;
            continue;
        }
        if (i + 1 >= args.size()) {
            printError(QStringLiteral("%1 needs a value").arg(arg));
            return std::nullopt;
        }
        *target = args[i + 1];
        args.remove(i, 2);
    }
    return options;
}

void printError(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

void printLine(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace snapvane::cli
