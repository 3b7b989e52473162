#pragma once

#include <string>

namespace snapvane::host {

// The folder that holds the running executable, without a trailing separator.
std::wstring ExecutableFolder();

// A relative path taken against the executable's folder, so the working directory never matters;
// an absolute path is returned as it is.
std::wstring BesideExecutable(const std::wstring& path);

} // namespace snapvane::host
