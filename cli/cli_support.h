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
// Writes text to stderr as it is (no newline added), UTF-8; for lines redrawn in place.
void writeError(const QString& text);
// The app's text for a key in the chosen language (chooseAppLanguage), else the key itself.
QString appText(const char* key);
// Chooses the app's language for the texts a command shares with the screens: the stored
// language, else the system's, else English.
void chooseAppLanguage();

// Writes one line to stdout, UTF-8.
void printLine(const QString& line);

} // namespace snapvane::cli
