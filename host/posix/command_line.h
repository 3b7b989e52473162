#pragma once

#include <string>
#include <vector>

// The process arguments after the program path, as UTF-8, in command-line order.
std::vector<std::string> CommandLineArgumentsUtf8(int argc, char** argv);
