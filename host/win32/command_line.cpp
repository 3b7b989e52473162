/*
 * Reads the process command line from Windows and returns the arguments after the program path as
 * UTF-8. CommandLineArgumentsUtf8 splits the line and ToUtf8 converts each piece; a failed Windows
 * call yields an empty list or an empty string.
 */
#include "command_line.h"

#include <windows.h>

#include <shellapi.h>

namespace snapvane::host {

std::vector<std::string> CommandLineArgumentsUtf8() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr) {
        return {};
    }
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i) {
        result.push_back(ToUtf8(arguments[i]));
    }
    ::LocalFree(arguments);
    return result;
}

std::string ToUtf8(const wchar_t* utf16) {
    if (utf16 == nullptr) {
        return {};
    }
    // The first call only measures. Length -1 includes the terminator, so L"ab" gives 3 and is
    // trimmed to 2 below.
    const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0,
                                           nullptr, nullptr);
    // An unpaired surrogate ends here, so that argument becomes empty but keeps its position.
    if (size == 0) {
        return {};
    }
    std::string utf8(static_cast<size_t>(size), '\0');
    const int written = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, utf8.data(),
                                              size, nullptr, nullptr);
    if (written == 0) {
        return {};
    }
    // The size counted the terminating zero, which std::string keeps on its own.
    utf8.resize(static_cast<size_t>(written) - 1);
    return utf8;
}

} // namespace snapvane::host
