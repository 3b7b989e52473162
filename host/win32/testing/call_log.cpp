/*
 * Writes the shared call log and supplies the text forms its fields use. Each line goes straight
 * to the file and no state is kept in memory, so several modules can append to one log. Paths are
 * built from the program's location, not the working directory. A file that cannot be opened means
 * an empty result or a skipped line, not an error.
 */
#include "call_log.h"

#include <cstdio>

namespace snapvane::testing {

std::wstring FileBesideExecutable(const wchar_t* name) {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring folder(path, length);
    // Keeps the separator: C:\app\host.exe is cut to C:\app\, and an empty name returns just that.
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder + name;
}

void AppendLogLine(const std::string& operation, const std::string& fields) {
    const std::string line = fields.empty() ? operation + "\n" : operation + "\t" + fields + "\n";
    // Opened per line: several DLLs append, and a crash must not lose what was written.
    HANDLE file = ::CreateFileW(FileBesideExecutable(L"engine-log.txt").c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The line is dropped, so a log that cannot be opened does not stop the program.
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
}

// True for a folder as well as for a file.
bool FileExists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadWholeFile(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    ::CloseHandle(file);
    return bytes;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    // The first call only measures; the second fills a buffer of exactly that size, without a
    // terminator because the length is passed.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

std::string HexBytes(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, so bytes above 127 give valid indexes: 0xC3 splits into 12 and 3, hence c3.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string HexValue(std::uint64_t value) {
    // Room for 0x, up to 16 digits and the terminator, 19 in all.
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string Handle(const void* handle) {
    return HexValue(reinterpret_cast<std::uintptr_t>(handle));
}

} // namespace snapvane::testing
