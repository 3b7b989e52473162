/*
 * Keeps the commands in a function-local static vector, created on first use, so registrations
 * made during static initialization find it ready whatever order they run in.
 */
#include "command_registry.h"

#include <algorithm>

namespace snapvane::cli {

namespace {
std::vector<Command>& registry() {
    static std::vector<Command> commands;
    return commands;
}
} // namespace

void CommandRegistry::add(Command command) {
    std::vector<Command>& commands = registry();
    // Keeps the list sorted; an equal name goes after the earlier one, which find then returns.
    const auto at = std::upper_bound(
        commands.begin(), commands.end(), command.name,
        [](const QString& name, const Command& existing) { return name < existing.name; });
    commands.insert(at, std::move(command));
}

const std::vector<Command>& CommandRegistry::all() {
    return registry();
}

const Command* CommandRegistry::find(const QString& name) {
    for (const Command& command : registry()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

} // namespace snapvane::cli
