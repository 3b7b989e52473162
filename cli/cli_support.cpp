#include "cli_support.h"

#include "command_registry.h"

#include "app/service/deployment_settings.h"

#include <QStringList>

#include <cstdio>

namespace snapvane::cli {

QList<QCommandLineOption> serviceOptionDefinitions() {
    return {
        {QStringLiteral("service-url"),
         QStringLiteral("The photo service's API base URL (https). Default: %1")
             .arg(service::compiledServiceBaseUrl()),
         QStringLiteral("URL")},
        {QStringLiteral("ca-file"),
         QStringLiteral("One more trusted certificate authority (PEM), e.g. a local service's."),
         QStringLiteral("PEM")},
    };
}

QString usageLine(const Command& command) {
    QString synopsis = command.synopsis;
    if (synopsis.isEmpty()) {
        QStringList parts{QStringLiteral("[options]")};
        for (const Argument& argument : command.arguments)
            parts << argument.name;
        synopsis = parts.join(QLatin1Char(' '));
    }
    return QStringLiteral("usage: snapvane-cli %1 %2").arg(command.name, synopsis);
}

int reportUsageError(const Command& command, const QString& reason) {
    printError(QStringLiteral("snapvane-cli %1: %2").arg(command.name, reason));
    printError(usageLine(command));
    printError(
        QStringLiteral("Try 'snapvane-cli %1 --help' for more information.").arg(command.name));
    return exitUsage;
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
