/*
 * Gives a command's run function its parsed input; command and parser are held by reference and
 * must outlive this object.
 */
#include "invocation.h"

#include "command_registry.h"

namespace snapvane::cli {

Invocation::Invocation(const Command& command, const QCommandLineParser& parser)
    : command_(command), parser_(parser), arguments_(parser.positionalArguments()) {}

ServiceOptions Invocation::serviceOptions() const {
    // Such a command has no service options to ask the parser for.
    if (!command_.usesService)
        return {};
    return {parser_.value(QStringLiteral("service-url")), parser_.value(QStringLiteral("ca-file"))};
}

int Invocation::usageError(const QString& reason) const {
    return reportUsageError(command_, reason);
}

} // namespace snapvane::cli
