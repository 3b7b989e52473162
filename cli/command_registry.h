#pragma once

#include <QStringList>

#include <functional>
#include <vector>

namespace snapvane::cli {

// Process exit codes shared by every subcommand.
enum ExitCode : int {
    exitOk = 0,
    exitFailure = 1,          // any failure; one clear line on stderr
    exitUsage = 2,            // wrong arguments
    exitNotAnImage = 3,       // prepare: no image / qr: text too long
    exitWrongCredentials = 4, // login answered without an accepted token
    exitSomeRefused = 5,      // upload: the service refused some photos
};

struct Command {
    QString name;
    QString usage;                                   // one line, shown by "snapvane-cli help"
    std::function<int(const QStringList& args)> run; // arguments after the subcommand name
};

class CommandRegistry {
  public:
    static void add(Command command);
    static const std::vector<Command>& all();
};

// Lets a *_command.cpp register itself: `static const CommandRegistration r{{"qr", "...", run}};`
struct CommandRegistration {
    explicit CommandRegistration(Command command) { CommandRegistry::add(std::move(command)); }
};

} // namespace snapvane::cli
