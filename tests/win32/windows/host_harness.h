#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace snapvane::win32test {

// Check results; every failed check is printed with its line and counted.
bool Check(bool ok, const char* expression, int line);
bool CheckEqualText(const std::string& actual, const std::string& expected, const char* expression,
                    int line);
bool CheckEqualNumber(long long actual, long long expected, const char* expression, int line);
int FailureCount();

#define SV_CHECK(condition) ::snapvane::win32test::Check((condition), #condition, __LINE__)
#define SV_CHECK_TEXT(actual, expected)                                                            \
    ::snapvane::win32test::CheckEqualText((actual), (expected), #actual, __LINE__)
#define SV_CHECK_NUMBER(actual, expected)                                                          \
    ::snapvane::win32test::CheckEqualNumber((actual), (expected), #actual, __LINE__)

std::string Utf8(const std::wstring& text);
std::string HexValue(unsigned long long value);
std::string Handle(const void* handle);

// One line of the test engine's log: the operation and its key=value fields.
struct LogEntry {
    std::string op;
    std::map<std::string, std::string> fields;
    std::string Field(const std::string& key) const;
    long long Number(const std::string& key) const;
};

class CallLog {
  public:
    explicit CallLog(const std::wstring& path);
    const std::vector<LogEntry>& entries() const { return entries_; }
    // Index of the first entry at or after `from` with this operation whose fields include all
    // of `fields`; -1 when there is none.
    int Find(const std::string& op, const std::map<std::string, std::string>& fields = {},
             int from = 0) const;
    int Count(const std::string& op, const std::map<std::string, std::string>& fields = {}) const;
    const LogEntry& at(int index) const { return entries_.at(static_cast<size_t>(index)); }

  private:
    std::vector<LogEntry> entries_;
};

// snapvane.exe started in a working directory other than its own folder, with its standard
// output and error streams in files; the engine's log and switches live beside the executable.
class HostProcess {
  public:
    explicit HostProcess(std::wstring exe_path);
    ~HostProcess();

    std::wstring Beside(const wchar_t* name) const;
    void SetSwitch(const wchar_t* name, const std::string& content) const;

    // `arguments` is appended to the quoted program path as the raw command line.
    bool Start(const std::wstring& arguments = L"", DWORD creation_flags = 0);
    // Waits for the visible main window with the embedded view; none after the timeout.
    HWND WaitForMainWindow(DWORD timeout_ms = 30000);
    // Waits until the host has handled everything sent to it so far.
    void Sync(HWND window) const;
    // Exit code, or -1 when the process did not end within the timeout.
    long long WaitForExit(DWORD timeout_ms = 30000);
    CallLog Log() const;
    std::string Stderr() const;
    DWORD process_id() const { return process_.dwProcessId; }
    HANDLE process_handle() const { return process_.hProcess; }

  private:
    std::wstring exe_path_;
    std::wstring folder_;
    std::wstring work_folder_;
    PROCESS_INFORMATION process_{};
};

} // namespace snapvane::win32test
