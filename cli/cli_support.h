#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace snapvane::cli {

// Options every service-talking subcommand accepts; empty means "use the compiled-in value".
struct ServiceOptions {
    QString serviceUrl; // --service-url URL
    QString caFile;     // --ca-file PEM
};

// Removes --service-url/--ca-file (with their values) from args. Returns nothing on a usage error
// (an option without its value), after printing the reason to stderr.
std::optional<ServiceOptions> takeServiceOptions(QStringList& args);

// Writes one line to stderr, UTF-8.
void printError(const QString& line);
// Writes one line to stdout, UTF-8.
void printLine(const QString& line);

} // namespace snapvane::cli
