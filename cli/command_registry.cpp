#include "command_registry.h"

namespace snapvane::cli {

namespace {
std::vector<Command>& registry() {
    static std::vector<Command> commands;
    return commands;
}
} // namespace

void CommandRegistry::add(Command command) {
    registry().push_back(std::move(command));
}

const std::vector<Command>& CommandRegistry::all() {
    return registry();
}

} // namespace snapvane::cli
