// Checks of the host's window and text code that the program's single start cannot reach: the
// same library that snapvane.exe is linked from, driven directly. The Win32 test engine is linked
// too, so its log shows this program's window-class calls.
// Usage: host_window_checks CHECK
#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "engine_project.h"
#include "host_harness.h"
#include "win32_window.h"

using namespace snapvane::win32test;
using snapvane::host::EngineProject;
using snapvane::host::ToUtf8;
using snapvane::host::Win32Window;

namespace {

std::wstring SelfPath() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return std::wstring(path, length);
}

CallLog Log() {
    std::wstring path = SelfPath();
    return CallLog(path.substr(0, path.find_last_of(L"\\/")) + L"\\engine-log.txt");
}

bool ClassRegistered() {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    return ::GetClassInfoExW(::GetModuleHandleW(nullptr), Win32Window::kClassName, &info) != FALSE;
}

class RefusingWindow : public Win32Window {
  protected:
    bool OnWindowCreated() override { return false; }
};

void OpenTwice() {
    const int mark = static_cast<int>(Log().entries().size());
    {
        Win32Window window;
        SV_CHECK(window.Open(L"first", {10, 10}, {320, 200}));
        HWND first = window.GetHandle();
        SV_CHECK(::IsWindow(first));
        SV_CHECK(window.Open(L"second", {30, 30}, {320, 200}));
        HWND second = window.GetHandle();
        // The second call ended the first native window before making the new one.
        SV_CHECK(!::IsWindow(first));
        SV_CHECK(::IsWindow(second));
        SV_CHECK(first != second);
        SV_CHECK(ClassRegistered());
    }
    // Destroying the last window object unregisters the class.
    SV_CHECK(!ClassRegistered());
    const CallLog log = Log();
    SV_CHECK_NUMBER(log.Count("host.RegisterClassExW"), 1);
    SV_CHECK(log.Find("host.RegisterClassExW", {{"result", "ok"}}, mark) >= 0);
    SV_CHECK(log.Find("host.UnregisterClassW", {{"result", "1"}}, mark) >= 0);
}

void ClassOutlivesOneOfTwoWindows() {
    auto a = std::make_unique<Win32Window>();
    auto b = std::make_unique<Win32Window>();
    SV_CHECK(a->Open(L"a", {10, 10}, {300, 200}));
    SV_CHECK(b->Open(L"b", {40, 40}, {300, 200}));
    a.reset();
    // One window object still lives, so the class stays.
    SV_CHECK(ClassRegistered());
    SV_CHECK(::IsWindow(b->GetHandle()));
    b.reset();
    SV_CHECK(!ClassRegistered());
    // A later Open registers it again.
    Win32Window c;
    SV_CHECK(c.Open(L"c", {10, 10}, {300, 200}));
    SV_CHECK(ClassRegistered());
    SV_CHECK_NUMBER(Log().Count("host.RegisterClassExW"), 2);
}

void RefusedCreation() {
    HWND window = nullptr;
    {
        RefusingWindow refusing;
        SV_CHECK(!refusing.Open(L"refused", {10, 10}, {300, 200}));
        window = refusing.GetHandle();
        // The native window stays until the object goes.
        SV_CHECK(::IsWindow(window));
    }
    SV_CHECK(!::IsWindow(window));
}

void QuitWhenClosed() {
    const std::pair<bool, bool> cases[] = {{true, true}, {false, false}};
    for (const auto& [quit_when_closed, expect_quit] : cases) {
        Win32Window window;
        SV_CHECK(window.Open(L"quit", {10, 10}, {300, 200}));
        window.SetQuitWhenClosed(quit_when_closed);
        ::DestroyWindow(window.GetHandle());
        SV_CHECK(window.GetHandle() == nullptr);
        MSG message{};
        bool quit = false;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                SV_CHECK_NUMBER(static_cast<long long>(message.wParam), 0);
            }
        }
        SV_CHECK(quit == expect_quit);
    }
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof(two), "%02x", c);
        out += two;
    }
    return out;
}

void Utf8Conversion() {
    struct Case {
        const wchar_t* text;
        const char* utf8_hex;
    };
    const Case cases[] = {
        {nullptr, ""},
        {L"", ""},
        {L"snapvane", "736e617076616e65"},
        {L"\u00c7\u011f", "c387c49f"}, // two-byte forms
        {L"\u20ac", "e282ac"},         // three-byte form
        {L"\xd83d\xde00", "f09f9880"}, // a surrogate pair: four bytes
        {L"\xd800", ""},               // lone high surrogate
        {L"abc\xdc00", ""},            // lone low surrogate at the end
        {L"\xde00\xd83d", ""},         // pair in the wrong order
    };
    for (const Case& c : cases) {
        SV_CHECK_TEXT(Hex(ToUtf8(c.text)), c.utf8_hex);
    }
}

void Project() {
    struct Case {
        const wchar_t* base;
        const char* assets;
        const char* icu;
        const char* module;
    };
    const Case cases[] = {
        {L"data", "data\\velmora_assets", "data\\icudtl.dat", "data\\app.so"},
        // Plain concatenation: nothing is normalised.
        {L"C:\\apps\\snapvane\\data\\", "C:\\apps\\snapvane\\data\\\\velmora_assets",
         "C:\\apps\\snapvane\\data\\\\icudtl.dat", "C:\\apps\\snapvane\\data\\\\app.so"},
        {L"", "\\velmora_assets", "\\icudtl.dat", "\\app.so"},
    };
    for (const Case& c : cases) {
        const EngineProject project(c.base);
        SV_CHECK_TEXT(Utf8(project.assets_path()), c.assets);
        SV_CHECK_TEXT(Utf8(project.icu_data_path()), c.icu);
        SV_CHECK_TEXT(Utf8(project.module_path()), c.module);
        SV_CHECK(project.entrypoint_arguments().empty());
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::map<std::string, std::function<void()>> checks = {
        {"open-twice", OpenTwice},
        {"class-outlives-one-of-two-windows", ClassOutlivesOneOfTwoWindows},
        {"refused-creation", RefusedCreation},
        {"quit-when-closed", QuitWhenClosed},
        {"utf8-conversion", Utf8Conversion},
        {"engine-project", Project},
    };
    const std::string name = argc > 1 ? Utf8(argv[1]) : "";
    const auto found = checks.find(name);
    if (found == checks.end()) {
        std::printf("usage: host_window_checks CHECK\n");
        return 2;
    }
    found->second();
    std::printf("%s %s: %d failed check(s)\n", FailureCount() == 0 ? "PASS" : "FAIL", name.c_str(),
                FailureCount());
    return FailureCount() == 0 ? 0 : 1;
}
