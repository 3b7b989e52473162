// snapvane-cli: the upload workflow for scripts and terminals, over the same core as the app.
#include "command_line.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The app's names: the preference file and keyring entries are the ones the app uses.
    QCoreApplication::setOrganizationName(QStringLiteral("Snapvane"));
    QCoreApplication::setApplicationName(QStringLiteral("snapvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SNAPVANE_VERSION));
    return snapvane::cli::runCommandLine(QCoreApplication::arguments());
}
