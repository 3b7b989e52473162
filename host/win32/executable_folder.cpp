/*
 * Finds the running program's folder and resolves relative paths against it.
 */
#include "executable_folder.h"

#include <windows.h>

namespace snapvane::host {

std::wstring ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return L".";
        }
        // A truncated path returns the full buffer size, so equality means another try: 260
        // characters, then 520.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? L"." : path.substr(0, separator);
}

std::wstring BesideExecutable(const std::wstring& path) {
    // A colon in second place counts as absolute, so C:data is returned unchanged, as is \data.
    const bool absolute = (path.size() >= 2 && path[1] == L':') ||
                          (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
    return absolute ? path : ExecutableFolder() + L"\\" + path;
}

} // namespace snapvane::host
