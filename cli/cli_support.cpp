/*
 * Shared helpers for the commands: the service options, usage messages, UTF-8 output and
 * translated texts. reportUsageError() builds on usageLine() and printError(), and its result can
 * be returned directly as the exit code. appText() depends on chooseAppLanguage() having run
 * first; until then it hands back the key.
 */
#include "cli_support.h"

#include "command_registry.h"

#include "app/i18n/localization.h"
#include "app/service/blocking_wait.h"
#include "app/service/deployment_settings.h"
#include "app/settings/preference_store.h"

#include <QLocale>

#include <QStringList>

#include <cstdio>
#include <memory>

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

// A command's own synopsis wins; otherwise one is built from its declared arguments, so arguments
// named EVENT and FOLDER give "[options] EVENT FOLDER".
QString usageLine(const Command& command) {
    QString synopsis = command.synopsis;
    if (synopsis.isEmpty()) {
        QStringList parts{QStringLiteral("[options]")};
        for (const Argument& argument : command.arguments)
            parts << argument.name;
        synopsis = parts.join(QLatin1Char(' '));
    }
    // Both values go in with one arg() call, so a "%2" inside the name is not taken for a place
    // marker.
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

void writeError(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Written by length and not through a format, so percent signs in the text come out unchanged.
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString appText(const char* key) {
    const QString name = QLatin1String(key);
    return i18n::Localization::current() ? i18n::Localization::current()->translate(name) : name;
}

void chooseAppLanguage() {
    // Static because setCurrent() gets only a raw pointer: the object has to outlive this call for
    // appText() to use it.
    static std::unique_ptr<i18n::Localization> localization;
    try {
        // The system locale is cut at the underscore, so "tr_TR" is passed as "tr".
        localization = service::blockingWait(i18n::Localization::initialize(
            settings::PreferenceStore::instance(),
            QLocale::system().name().section(QLatin1Char('_'), 0, 0)));
        i18n::Localization::setCurrent(localization.get());
    } catch (const std::exception&) {
        // Without it the messages show their text keys; the command itself is unaffected.
    }
}

void printLine(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace snapvane::cli
