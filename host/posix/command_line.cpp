/*
 * Converts each argument from the local 8-bit encoding to UTF-8, leaving out argv[0].
 */
#include "command_line.h"

#include <QString>

std::vector<std::string> CommandLineArgumentsUtf8(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(QString::fromLocal8Bit(argv[i]).toStdString());
    return arguments;
}
