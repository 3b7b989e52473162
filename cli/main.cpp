// snapvane-cli: the upload workflow for scripts and terminals, over the same core as the app.
#include "cli_support.h"
#include "command_registry.h"

#include <QCoreApplication>

using namespace snapvane::cli;

namespace {

int printUsage() {
    printError(QStringLiteral("usage: snapvane-cli COMMAND [ARGS...]"));
    for (const Command& command : CommandRegistry::all())
        printError(QStringLiteral("  snapvane-cli %1").arg(command.usage));
    return exitUsage;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Snapvane"));
    QCoreApplication::setApplicationName(QStringLiteral("snapvane"));

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("help") ||
        args.first() == QLatin1String("--help"))
        return printUsage();

    const QString name = args.takeFirst();
    for (const Command& command : CommandRegistry::all()) {
        if (command.name == name)
            return command.run(args);
    }
    printError(QStringLiteral("unknown command: %1").arg(name));
    return printUsage();
}
