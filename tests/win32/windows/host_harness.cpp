/*
 * Starts the program under test as a child process and gives test code the means to watch it from
 * outside. A HostProcess clears the previous engine log, writes switch files, launches the
 * executable with its output streams redirected to files, and finds its window by polling. What
 * the child did is then read back by parsing its log into a CallLog. The check functions share one
 * failure counter, which the caller reads at the end. Switches are written before Start, and the
 * window, log and exit code are asked for after it.
 */
#include "host_harness.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace snapvane::win32test {

namespace {

int failures = 0;

// Sharing read, write and delete lets the file be read while the running host still has it open. A
// file that cannot be opened gives the same empty string as an empty one.
std::string ReadFileBytes(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // At the end of a file ReadFile succeeds with 0 bytes, so both conditions are needed to stop.
    while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    ::CloseHandle(file);
    return bytes;
}

// The TRUE in the security attributes makes the handle inheritable, without which the child could
// not use it as a stream. CREATE_ALWAYS drops the output of an earlier run. The caller closes the
// handle.
HANDLE InheritableFile(const std::wstring& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct WindowSearch {
    DWORD process_id;
    HWND found;
};

// EnumWindows callback: FALSE ends the enumeration at the first match. The process id is compared
// as well as the class, so a window of another running instance is passed over.
BOOL CALLBACK FindMainWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t class_name[64] = {};
    ::GetClassNameW(window, class_name, 64);
    if (owner == search->process_id && ::IsWindowVisible(window) &&
        std::wstring(class_name) == L"VELMORA_RUNNER_WIN32_WINDOW") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Returns the condition, so a caller can stop when later steps depend on it. The flush puts the
// message out at once even when output is redirected.
bool Check(bool ok, const char* expression, int line) {
    if (!ok) {
        ++failures;
        std::printf("FAIL line %d: %s\n", line, expression);
        std::fflush(stdout);
    }
    return ok;
}

bool CheckEqualText(const std::string& actual, const std::string& expected, const char* expression,
                    int line) {
    if (actual != expected) {
        ++failures;
        std::printf("FAIL line %d: %s is \"%s\", expected \"%s\"\n", line, expression,
                    actual.c_str(), expected.c_str());
        std::fflush(stdout);
        return false;
    }
    return true;
}

bool CheckEqualNumber(long long actual, long long expected, const char* expression, int line) {
    if (actual != expected) {
        ++failures;
        std::printf("FAIL line %d: %s is %lld, expected %lld\n", line, expression, actual,
                    expected);
        std::fflush(stdout);
        return false;
    }
    return true;
}

int FailureCount() {
    return failures;
}

std::string Utf8(const std::wstring& text) {
    // WideCharToMultiByte rejects a length of 0, so empty text is answered here.
    if (text.empty()) {
        return {};
    }
    // The first call only measures. With an explicit length no terminator is counted, so the size
    // is exactly that of the text.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

std::string HexValue(unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llx", value);
    return text;
}

std::string Handle(const void* handle) {
    return HexValue(reinterpret_cast<std::uintptr_t>(handle));
}

// The marker keeps an absent key apart from a key logged with an empty value.
std::string LogEntry::Field(const std::string& key) const {
    const auto found = fields.find(key);
    return found == fields.end() ? std::string("<missing>") : found->second;
}

long long LogEntry::Number(const std::string& key) const {
    // Base 0 reads both notations: "0x10" gives 16 and "16" gives 16. A missing or non-numeric
    // field gives 0.
    return std::strtoll(Field(key).c_str(), nullptr, 0);
}

// Takes a snapshot, so calls logged later need a new CallLog. A line "op", tab, "x=1", tab, "y"
// becomes operation op with x as "1" and y as "".
CallLog::CallLog(const std::wstring& path) {
    std::istringstream lines(ReadFileBytes(path));
    std::string line;
    while (std::getline(lines, line)) {
        LogEntry entry;
        std::istringstream parts(line);
        std::string part;
        std::getline(parts, entry.op, '\t');
        while (std::getline(parts, part, '\t')) {
            // Only the first '=' separates, so a value may contain more of them.
            const size_t equals = part.find('=');
            entry.fields[part.substr(0, equals)] =
                equals == std::string::npos ? std::string() : part.substr(equals + 1);
        }
        entries_.push_back(std::move(entry));
    }
}

int CallLog::Find(const std::string& op, const std::map<std::string, std::string>& fields,
                  int from) const {
    // A negative start counts as 0.
    for (int i = from < 0 ? 0 : from; i < static_cast<int>(entries_.size()); ++i) {
        const LogEntry& entry = entries_[static_cast<size_t>(i)];
        if (entry.op != op) {
            continue;
        }
        bool all = true;
        for (const auto& [key, value] : fields) {
            all = all && entry.Field(key) == value;
        }
        if (all) {
            return i;
        }
    }
    return -1;
}

int CallLog::Count(const std::string& op, const std::map<std::string, std::string>& fields) const {
    int count = 0;
    // Each search resumes one past the last hit: matches at 2 and 5 give 2, 5, -1 and a count of
    // 2.
    for (int i = Find(op, fields); i >= 0; i = Find(op, fields, i + 1)) {
        ++count;
    }
    return count;
}

// For C:\a\b\snapvane.exe the folder is C:\a\b and the working folder C:\a, so the path needs both
// levels. The old log is deleted so that searches cannot match entries of an earlier run.
HostProcess::HostProcess(std::wstring exe_path) : exe_path_(std::move(exe_path)) {
    folder_ = exe_path_.substr(0, exe_path_.find_last_of(L"\\/"));
    work_folder_ = folder_.substr(0, folder_.find_last_of(L"\\/"));
    ::DeleteFileW(Beside(L"engine-log.txt").c_str());
}

HostProcess::~HostProcess() {
    // process_ starts zeroed, so a host that was never started has nothing to end or close.
    if (process_.hProcess != nullptr) {
        if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            // A check failed before the window was closed: do not leave the host behind.
            ::TerminateProcess(process_.hProcess, 99);
        }
        ::CloseHandle(process_.hProcess);
        ::CloseHandle(process_.hThread);
    }
}

std::wstring HostProcess::Beside(const wchar_t* name) const {
    return folder_ + L"\\" + name;
}

// Replaces any earlier content. Empty content still creates the file.
void HostProcess::SetSwitch(const wchar_t* name, const std::string& content) const {
    HANDLE file = ::CreateFileW(Beside(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
}

bool HostProcess::Start(const std::wstring& arguments, DWORD creation_flags) {
    std::wstring command_line = L"\"" + exe_path_ + L"\"";
    if (!arguments.empty()) {
        command_line += L" " + arguments;
    }
    HANDLE out = InheritableFile(work_folder_ + L"\\host-stdout.txt");
    HANDLE err = InheritableFile(work_folder_ + L"\\host-stderr.txt");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = err;
    // The command line is passed as a writable buffer because CreateProcessW may modify it. Handle
    // inheritance must be on for the redirected streams; the parent's own copies are closed right
    // after.
    const BOOL ok =
        ::CreateProcessW(exe_path_.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                         creation_flags, nullptr, work_folder_.c_str(), &startup, &process_);
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (!ok) {
        std::printf("CreateProcessW failed: %lu\n", ::GetLastError());
    }
    return ok != FALSE;
}

HWND HostProcess::WaitForMainWindow(DWORD timeout_ms) {
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    while (::GetTickCount64() < deadline) {
        WindowSearch search{process_.dwProcessId, nullptr};
        ::EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
        // A visible window is not enough: it must also have a child, which shows that the view is
        // embedded.
        if (search.found != nullptr && ::GetWindow(search.found, GW_CHILD) != nullptr) {
            ::WaitForInputIdle(process_.hProcess, 10000);
            Sync(search.found);
            return search.found;
        }
        // Serves as the 50 ms pause between polls and ends the wait early if the host exits.
        if (::WaitForSingleObject(process_.hProcess, 50) == WAIT_OBJECT_0) {
            return nullptr;
        }
    }
    return nullptr;
}

void HostProcess::Sync(HWND window) const {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored);
}

long long HostProcess::WaitForExit(DWORD timeout_ms) {
    if (::WaitForSingleObject(process_.hProcess, timeout_ms) != WAIT_OBJECT_0) {
        return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_.hProcess, &code);
    // The unsigned code is widened, so an exit code of 0xFFFFFFFF is 4294967295 and cannot be
    // taken for the -1 of a timeout.
    return code;
}

CallLog HostProcess::Log() const {
    return CallLog(Beside(L"engine-log.txt"));
}

std::string HostProcess::Stderr() const {
    return ReadFileBytes(work_folder_ + L"\\host-stderr.txt");
}

} // namespace snapvane::win32test
