#pragma once

#include "cli_support.h"

#include <QCommandLineParser>
#include <QStringList>

namespace snapvane::cli {

struct Command;

// One parsed, valid call of a command: what its run function reads.
class Invocation {
  public:
    Invocation(const Command& command, const QCommandLineParser& parser);

    // The positional arguments, exactly as many as the command declares, none empty.
    const QStringList& arguments() const { return arguments_; }
    // By the option's long name, e.g. isSet("json"), value("event").
    bool isSet(const QString& option) const { return parser_.isSet(option); }
    QString value(const QString& option) const { return parser_.value(option); }
    // --service-url and --ca-file; empty values mean the compiled-in ones.
    ServiceOptions serviceOptions() const;

    // Prints the reason with the command's usage line to stderr and returns exitUsage.
    int usageError(const QString& reason) const;

  private:
    const Command& command_;
    const QCommandLineParser& parser_;
    QStringList arguments_;
};

} // namespace snapvane::cli
