#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace snapvane::cli {

class Invocation;

// Process exit codes shared by every subcommand.
enum ExitCode : int {
    exitOk = 0,
    exitFailure = 1,          // any failure; one clear line on stderr
    exitUsage = 2,            // wrong arguments
    exitNotAnImage = 3,       // prepare: no image / qr: text too long
    exitWrongCredentials = 4, // login answered without an accepted token
    exitSomeRefused = 5,      // upload: the service refused some photos, or some are in doubt
};

// A positional argument; every one a command declares is required, in the declared order.
struct Argument {
    QString name; // as shown in the usage line, e.g. FOLDER
    QString description;
};

// One subcommand. The parser gives every command -h/--help, and --service-url/--ca-file to those
// that use the service; a new option is one more entry in `options`, read in `run` through the
// Invocation by its long name.
struct Command {
    QString name{};
    QString summary{};  // one short line: the tool's list of commands, and atop the command's help
    QString details{};  // more for the command's help, lines broken by hand
    QString synopsis{}; // the usage after the command's name; empty: [options] and the arguments
    std::vector<Argument> arguments{};
    QList<QCommandLineOption> options{};
    bool usesService = false;
    std::function<int(const Invocation&)> run{}; // called once the arguments are valid
};

class CommandRegistry {
  public:
    static void add(Command command);
    static const std::vector<Command>& all(); // sorted by name
    static const Command* find(const QString& name);
};

// Lets a *_command.cpp register itself: `const CommandRegistration registration{{...}};`
struct CommandRegistration {
    explicit CommandRegistration(Command command) { CommandRegistry::add(std::move(command)); }
};

} // namespace snapvane::cli
