#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

namespace snapvane::cli {

struct Command;

// Options every service-talking subcommand accepts; empty means "use the compiled-in value".
struct ServiceOptions {
    QString serviceUrl; // --service-url URL
    QString caFile;     // --ca-file PEM
};

QList<QCommandLineOption> serviceOptionDefinitions();

// "usage: snapvane-cli NAME SYNOPSIS".
QString usageLine(const Command& command);
// Prints "snapvane-cli NAME: reason", the usage line and where the help is; returns exitUsage.
int reportUsageError(const Command& command, const QString& reason);

// Writes one line to stderr, UTF-8.
void printError(const QString& line);
// Writes one line to stdout, UTF-8.
void printLine(const QString& line);

} // namespace snapvane::cli
