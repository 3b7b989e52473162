#pragma once

#include <string>
#include <vector>

namespace snapvane::host {

// The process's command-line arguments after the program path, as UTF-8, in order.
std::vector<std::string> CommandLineArgumentsUtf8();

// UTF-8 form of a zero-terminated UTF-16 text; "" for none or for invalid UTF-16.
std::string ToUtf8(const wchar_t* utf16);

} // namespace snapvane::host
