#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace snapvane::testing {

// One line per observed call, appended to "engine-log.txt" beside the executable: the operation,
// then tab-separated key=value fields. Every test DLL writes the same file, so the order of the
// lines is the order of the calls across them.
void AppendLogLine(const std::string& operation, const std::string& fields = {});

std::wstring FileBesideExecutable(const wchar_t* name);
bool FileExists(const std::wstring& path);
// The whole file as bytes; "" when it cannot be read.
std::string ReadWholeFile(const std::wstring& path);

std::string Utf8(const std::wstring& text);
std::string HexBytes(const std::string& bytes);
std::string HexValue(std::uint64_t value);
std::string Handle(const void* handle);

} // namespace snapvane::testing
