#pragma once

#include <QStringList>

namespace snapvane::cli {

// Parses the whole command line (program path first), runs the chosen command and returns the
// process exit code. Help and version go to stdout, argument errors to stderr with exitUsage.
int runCommandLine(const QStringList& arguments);

} // namespace snapvane::cli
