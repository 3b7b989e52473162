// Drives the real snapvane.exe under Windows (or wine) through one scenario and checks what it
// did: its window as the system reports it, its exit code, its standard error stream, and the log
// of every call that reached the Win32 test engine, the test plug-ins and the imports of the
// executable. Usage: host_scenarios SCENARIO PATH\TO\snapvane.exe [PARAMETER...]
#include <windows.h>

#include <objbase.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host_harness.h"

using namespace snapvane::win32test;

namespace {

constexpr UINT kTestDpiChangeTrigger = WM_APP + 0x50; // understood by the test engine
// The class name as the log shows it; FindMainWindow in the harness compares with the same name in
// wide characters.
const std::string kMainClass = "VELMORA_RUNNER_WIN32_WINDOW";

struct Box {
    long left, top, width, height;
};

// Screen coordinates, with the far edges turned into sizes: edges 40, 30, 1240, 930 give a box at
// 40, 30 of 1200 by 900.
Box WindowBox(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The child's rectangle in the parent's client coordinates.
RECT ChildRect(HWND parent, HWND child) {
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Both rectangles are compared in the parent's client coordinates, where the client area starts at
// 0, 0. The caller passes its own line so that a failure points to the scenario step and not to
// this helper.
bool ChildCoversClient(HWND parent, int line) {
    HWND child = ::GetWindow(parent, GW_CHILD);
    RECT client{};
    ::GetClientRect(parent, &client);
    const RECT at = ChildRect(parent, child);
    // A window without a child fails whatever the rectangles hold.
    const bool ok = child != nullptr && ::EqualRect(&client, &at);
    if (!ok) {
        std::printf("  child (%ld,%ld)-(%ld,%ld) client (%ld,%ld)-(%ld,%ld)\n", at.left, at.top,
                    at.right, at.bottom, client.left, client.top, client.right, client.bottom);
    }
    return Check(ok, "the child window covers the client area", line);
}

// The close is posted, not sent, so this program does not wait inside the host's shutdown.
// WaitForExit gives -1 on a timeout, which also fails the comparison with 0. The window handle
// must not be used afterwards.
void CheckClosesWithExitCode0(HostProcess& host, HWND window) {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    SV_CHECK_NUMBER(host.WaitForExit(), 0);
}

// The log indices of the operations, which must appear in this order.
void CheckOrder(
    const CallLog& log,
    const std::vector<std::pair<std::string, std::map<std::string, std::string>>>& steps,
    int from = 0) {
    // The first log index the next step may use. Other entries may lie between two steps, but no
    // entry can serve for both.
    int at = from;
    for (const auto& [op, fields] : steps) {
        const int found = log.Find(op, fields, at);
        // The message names the operation and its fields, since the line number is the same for
        // each step.
        std::string what = "in order: " + op;
        for (const auto& [k, v] : fields) {
            what += " " + k + "=" + v;
        }
        // Stops at the first missing step: without its position there is no starting point for the
        // steps after it.
        if (!Check(found >= 0, what.c_str(), __LINE__)) {
            return;
        }
        // A step found at 4 makes the next search begin at 5, so the same step listed twice needs
        // two entries.
        at = found + 1;
    }
}

// The view's window handle as logged text, ready to compare with Handle(); empty when the host
// never asked for it.
std::string ViewWindow(const CallLog& log) {
    const int at = log.Find("view_get_native_window");
    return at < 0 ? "" : log.at(at).Field("hwnd");
}

// ---- scenarios ----

void Geometry(HostProcess& host, const std::vector<std::string>& parameters) {
    const int dpi = std::stoi(parameters.at(0));
    // The switch is written before Start so that it is in place when the host creates its window.
    host.SetSwitch(L"engine-dpi", std::to_string(dpi));
    SV_CHECK(host.Start());
    HWND window = host.WaitForMainWindow();
    if (!SV_CHECK(window != nullptr)) {
        return;
    }
    // 96 DPI is a scale of 1. At 144 the scale is 1.5 and the expected box is 15, 15, 1920 by
    // 1080.
    const double scale = dpi / 96.0;
    const Box box = WindowBox(window);
    // The casts drop fractions: at 120 DPI, 10 * 1.25 is 12.5 and the expected edge is 12.
    SV_CHECK_NUMBER(box.left, static_cast<long>(10 * scale));
    SV_CHECK_NUMBER(box.top, static_cast<long>(10 * scale));
    SV_CHECK_NUMBER(box.width, static_cast<long>(1280 * scale));
    SV_CHECK_NUMBER(box.height, static_cast<long>(720 * scale));

    const CallLog log = host.Log();
    // The DPI comes from the monitor nearest to the unscaled origin.
    const int monitor =
        log.Find("host.MonitorFromPoint", {{"x", "10"}, {"y", "10"}, {"flags", "2"}});
    SV_CHECK(monitor >= 0);
    // The DPI query must name the very monitor that the lookup returned and must come after it in
    // the log.
    if (monitor >= 0) {
        SV_CHECK(log.Find("get_dpi_for_monitor", {{"monitor", log.at(monitor).Field("monitor")}},
                          monitor) > monitor);
    }
    // The view is made at the client size in physical pixels from the start.
    RECT client{};
    ::GetClientRect(window, &client);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height the view
    // must have been created with.
    const int made = log.Find("view_controller_create");
    if (SV_CHECK(made >= 0)) {
        SV_CHECK_NUMBER(log.at(made).Number("width"), client.right);
        SV_CHECK_NUMBER(log.at(made).Number("height"), client.bottom);
    }
    ChildCoversClient(window, __LINE__);
    CheckClosesWithExitCode0(host, window);
}

// Checks that the child keeps filling the client area through explicit sizes, then through
// maximizing and restoring.
void Resize(HostProcess& host, const std::vector<std::string>&) {
    SV_CHECK(host.Start());
    HWND window = host.WaitForMainWindow();
    if (!SV_CHECK(window != nullptr)) {
        return;
    }
    // The steps both grow and shrink each dimension, and the second widens the window while making
    // it lower, so a child that follows only one direction or one axis is caught.
    const Box sizes[] = {{20, 20, 800, 600},
                         {0, 0, 1024, 300},
                         {30, 40, 1500, 1000},
                         {5, 5, 200, 150},
                         {50, 60, 1279, 721}};
    for (const Box& size : sizes) {
        ::SetWindowPos(window, nullptr, size.left, size.top, size.width, size.height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        // The host has to finish handling the size change before the child is measured.
        host.Sync(window);
        const Box now = WindowBox(window);
        SV_CHECK_NUMBER(now.width, size.width);
        SV_CHECK_NUMBER(now.height, size.height);
        ChildCoversClient(window, __LINE__);
    }
    // ShowWindowAsync does not wait for the change, so a short sleep comes before Sync. Only the
    // child's fit is checked here, because the maximized size depends on the monitor.
    for (int command : {SW_MAXIMIZE, SW_RESTORE}) {
        ::ShowWindowAsync(window, command);
        ::Sleep(200);
        host.Sync(window);
        ChildCoversClient(window, __LINE__);
    }
    CheckClosesWithExitCode0(host, window);
}

// Checks that a message claimed by the engine goes no further: a claimed WM_SIZE leaves the child
// as it was, and the sender of a claimed message gets the engine's result.
void HandledSize(HostProcess& host, const std::vector<std::string>&) {
    // Each line pairs a message with the result to return for it. 0x0005 is WM_SIZE and 0x8007 is
    // WM_APP + 7, which is sent further down.
    host.SetSwitch(L"engine-handle-message", "0x0005 0\n0x8007 1234\n");
    SV_CHECK(host.Start());
    HWND window = host.WaitForMainWindow();
    if (!SV_CHECK(window != nullptr)) {
        return;
    }
    HWND child = ::GetWindow(window, GW_CHILD);
    ChildCoversClient(window, __LINE__);
    // Taken before the resize. The child covers the client area at this point, so this rectangle
    // also stands for the old client size.
    const RECT before = ChildRect(window, child);
    // The number of entries so far is the index of the next one, so a search from this mark sees
    // only what happens afterwards.
    const int mark = static_cast<int>(host.Log().entries().size());

    ::SetWindowPos(window, nullptr, 40, 40, 900, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    host.Sync(window);
    RECT client{};
    ::GetClientRect(window, &client);
    const RECT after = ChildRect(window, child);
    // Makes sure the client area really changed; otherwise an unmoved child would prove nothing.
    SV_CHECK(client.right != before.right || client.bottom != before.bottom);
    SV_CHECK(::EqualRect(&before, &after));

    const CallLog log = host.Log();
    // The log writes message numbers without leading zeros, so 0x0005 in the switch is looked up
    // as 0x5.
    SV_CHECK(log.Find("top_level_message", {{"msg", "0x5"}, {"handled", "1"}}, mark) >= 0);
    // Only the embedding moved the child; the handled WM_SIZE did not.
    SV_CHECK_NUMBER(log.Count("host.MoveWindow"), 1);
    SV_CHECK(log.Find("host.DefWindowProcW", {{"msg", "0x5"}}, mark) < 0);

    // The engine's result is what the sender gets; an unclaimed message goes on to default
    // processing instead.
    DWORD_PTR claimed = 0;
    // Starts at 99 so that the 0 expected below has to come from the reply and not from the
    // initial value.
    DWORD_PTR unclaimed = 99;
    ::SendMessageTimeoutW(window, WM_APP + 7, 0, 0, SMTO_BLOCK, 10000, &claimed);
    ::SendMessageTimeoutW(window, WM_APP + 8, 0, 0, SMTO_BLOCK, 10000, &unclaimed);
    SV_CHECK_NUMBER(static_cast<long long>(claimed), 1234);
    SV_CHECK_NUMBER(static_cast<long long>(unclaimed), 0);
    // Read again because the earlier log is a snapshot from before these two messages.
    const CallLog later = host.Log();
    SV_CHECK_NUMBER(later.Count("host.DefWindowProcW", {{"msg", "0x8007"}}), 0);
    SV_CHECK_NUMBER(later.Count("host.DefWindowProcW", {{"msg", "0x8008"}}), 1);
    CheckClosesWithExitCode0(host, window);
}

// Checks that a font change reloads the system fonts only when the engine leaves the message
// unclaimed. The parameter "handled" selects the claimed case, and any other value the unclaimed
// one.
void FontChange(HostProcess& host, const std::vector<std::string>& parameters) {
    const bool handled = parameters.at(0) == "handled";
    if (handled) {
        // 0x001d is WM_FONTCHANGE, which appears in the log as 0x1d.
        host.SetSwitch(L"engine-handle-message", "0x001d 0\n");
    }
    SV_CHECK(host.Start());
    HWND window = host.WaitForMainWindow();
    if (!SV_CHECK(window != nullptr)) {
        return;
    }
    const int mark = static_cast<int>(host.Log().entries().size());
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(window, WM_FONTCHANGE, 0, 0, SMTO_BLOCK, 10000, &result);
    host.Sync(window);

    const CallLog log = host.Log();
    // The engine must be offered the message in both cases; the position found here is where the
    // order check below begins.
    const int offered = log.Find("top_level_message", {{"msg", "0x1d"}}, mark);
    if (!SV_CHECK(offered >= 0)) {
        return;
    }
    SV_CHECK_TEXT(log.at(offered).Field("handled"), handled ? "1" : "0");
    // A claimed message must cause neither the reload nor default processing. These counts cover
    // the whole log, so a reload during startup would fail too.
    if (handled) {
        SV_CHECK_NUMBER(log.Count("reload_system_fonts"), 0);
        SV_CHECK_NUMBER(log.Count("host.DefWindowProcW", {{"msg", "0x1d"}}), 0);
    } else {
        // The reload has to come after the engine declined the message and before default
        // processing.
        CheckOrder(log, {{"reload_system_fonts", {}}, {"host.DefWindowProcW", {{"msg", "0x1d"}}}},
                   offered);
        // The order check accepts extra entries, so the count is what rules out a second reload.
        SV_CHECK_NUMBER(log.Count("reload_system_fonts"), 1);
    }
    CheckClosesWithExitCode0(host, window);
}

// Checks that the window takes the rectangle suggested with a DPI change and that the child
// follows it.
void DpiChange(HostProcess& host, const std::vector<std::string>&) {
    // The numbers are left, top, right and bottom, so the window is expected at 40, 30 with a size
    // of 1200 by 900.
    host.SetSwitch(L"engine-dpichanged-rect", "40 30 1240 930");
    SV_CHECK(host.Start());
    HWND window = host.WaitForMainWindow();
    if (!SV_CHECK(window != nullptr)) {
        return;
    }
    const int mark = static_cast<int>(host.Log().entries().size());
    // WM_DPICHANGED carries a pointer to a rectangle, which has meaning only inside the receiving
    // process. The trigger message carries plain numbers instead, and the rectangle comes from the
    // switch file.
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(window, kTestDpiChangeTrigger, 120, 0, SMTO_BLOCK, 10000, &result);
    host.Sync(window);

    const Box box = WindowBox(window);
    SV_CHECK_NUMBER(box.left, 40);
    SV_CHECK_NUMBER(box.top, 30);
    SV_CHECK_NUMBER(box.width, 1200);
    SV_CHECK_NUMBER(box.height, 900);
    const CallLog log = host.Log();
    // 0x2e0 is WM_DPICHANGED. The engine must see it and decline it before the host moves the
    // window. The flags matter as well: a DPI change must neither reorder nor activate the window.
    CheckOrder(log,
               {{"top_level_message", {{"msg", "0x2e0"}, {"handled", "0"}}},
                {"host.SetWindowPos",
                 {{"hwnd", Handle(window)},
                  {"x", "40"},
                  {"y", "30"},
                  {"width", "1200"},
                  {"height", "900"},
                  {"flags", HexValue(SWP_NOZORDER | SWP_NOACTIVATE)}}}},
               mark);
    ChildCoversClient(window, __LINE__);
    CheckClosesWithExitCode0(host, window);
}

// Checks that activating the main window passes the keyboard focus to the embedded view.
void Activate(HostProcess& host, const std::vector<std::string>&) {
    SV_CHECK(host.Start());
    HWND window = host.WaitForMainWindow();
    if (!SV_CHECK(window != nullptr)) {
        return;
    }
    HWND child = ::GetWindow(window, GW_CHILD);
    // Startup also gives the child the focus, so only entries after this mark show what the
    // activation did.
    const int mark = static_cast<int>(host.Log().entries().size());
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(window, WM_ACTIVATE, WA_ACTIVE, 0, SMTO_BLOCK, 10000, &result);
    host.Sync(window);

    const CallLog log = host.Log();
    // 0x6 is WM_ACTIVATE. The engine is offered the message first and the focus moves only
    // afterwards.
    CheckOrder(log,
               {{"top_level_message", {{"msg", "0x6"}, {"handled", "0"}}},
                {"host.SetFocus", {{"hwnd", Handle(child)}}}},
               mark);
    // The focus belongs to another process's thread, which GetFocus would not report, so it is
    // read through GetGUIThreadInfo. That call requires cbSize to be set beforehand.
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    SV_CHECK(::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &gui));
    SV_CHECK_TEXT(Handle(gui.hwndFocus), Handle(child));
    // Searched from the beginning of the log, so a focus the view received during startup also
    // satisfies this.
    SV_CHECK(log.Find("view_focus", {{"hwnd", Handle(child)}}) >= 0);
    CheckClosesWithExitCode0(host, window);
}

// Checks a plain start without arguments: the order of the calls, what the engine and the window
// functions were given, and the live window as the system reports it.
void Startup(HostProcess& host, const std::vector<std::string>&) {
    SV_CHECK(host.Start());
    HWND window = host.WaitForMainWindow();
    if (!SV_CHECK(window != nullptr)) {
        return;
    }
    const CallLog log = host.Log();
    const std::string main = Handle(window);
    const std::string child = Handle(::GetWindow(window, GW_CHILD));
    // The window the engine handed out must be the same one the system lists as the main window's
    // child.
    SV_CHECK_TEXT(ViewWindow(log), child);

    // The process value -1 is ATTACH_PARENT_PROCESS. The DPI scaling steps stand between
    // CreateWindowExW and its result entry, so they must happen while the window is still being
    // created. The message loop comes last, after the view is embedded and has the focus.
    CheckOrder(log, {{"engine_loaded", {}},
                     {"host.AttachConsole", {{"process", "-1"}}},
                     {"host.CoInitializeEx", {{"mode", std::to_string(COINIT_APARTMENTTHREADED)}}},
                     {"host.RegisterClassExW", {}},
                     {"host.MonitorFromPoint", {}},
                     {"host.CreateWindowExW", {}},
                     {"host.LoadLibraryW", {{"name", "User32.dll"}}},
                     {"host.GetProcAddress", {{"name", "EnableNonClientDpiScaling"}}},
                     {"host.EnableNonClientDpiScaling", {{"hwnd", main}}},
                     {"host.FreeLibrary", {}},
                     {"host.CreateWindowExW.result", {{"hwnd", main}}},
                     {"engine_create", {}},
                     {"engine_get_messenger", {}},
                     {"view_controller_create", {}},
                     {"view_controller_get_engine", {}},
                     {"view_controller_get_view", {}},
                     {"get_plugin_registrar", {{"name", "WindowEffectsPlugin"}}},
                     {"plugin_register", {{"plugin", "window_effects"}}},
                     {"get_plugin_registrar", {{"name", "UrlLauncherPlugin"}}},
                     {"plugin_register", {{"plugin", "url_launcher"}}},
                     {"get_plugin_registrar", {{"name", "WindowSizePlugin"}}},
                     {"plugin_register", {{"plugin", "window_size"}}},
                     {"view_get_native_window", {}},
                     {"host.SetParent", {{"child", child}, {"parent", main}}},
                     {"host.MoveWindow", {{"hwnd", child}}},
                     {"host.SetFocus", {{"hwnd", child}}},
                     {"host.GetMessageW", {{"hwnd", "0x0"}, {"first", "0"}, {"last", "0"}}}});

    // Each plug-in received the registrar looked up under its own name, once.
    const std::pair<const char*, const char*> plugins[] = {
        {"WindowEffectsPlugin", "window_effects"},
        {"UrlLauncherPlugin", "url_launcher"},
        {"WindowSizePlugin", "window_size"}};
    // The registrar a plug-in received is compared with the one returned for its own name, so
    // swapped registrars would be noticed even though the order above is right.
    for (const auto& [name, plugin] : plugins) {
        const int lookup = log.Find("get_plugin_registrar", {{"name", name}});
        const int registered = log.Find("plugin_register", {{"plugin", plugin}});
        SV_CHECK_NUMBER(log.Count("plugin_register", {{"plugin", plugin}}), 1);
        if (lookup >= 0 && registered >= 0) {
            SV_CHECK_TEXT(log.at(registered).Field("registrar"), log.at(lookup).Field("registrar"));
        }
    }

    // The project as the engine received it: paths beside the executable, whatever the working
    // directory; no arguments means a count of 0 and no array.
    const int created = log.Find("engine_create");
    if (SV_CHECK(created >= 0)) {
        const LogEntry& engine = log.at(created);
        const std::string data = engine.Field("exe_dir") + "\\data";
        // The harness starts the host one folder above the executable. If the two folders were
        // equal, the path checks below could not tell which one the host used.
        SV_CHECK(engine.Field("cwd") != engine.Field("exe_dir"));
        SV_CHECK_TEXT(engine.Field("assets"), data + "\\velmora_assets");
        SV_CHECK_TEXT(engine.Field("icu"), data + "\\icudtl.dat");
        SV_CHECK_TEXT(engine.Field("module"), data + "\\app.so");
        SV_CHECK_TEXT(engine.Field("argc"), "0");
        SV_CHECK_TEXT(engine.Field("argv"), "null");
        // Host and engine calls all happen on the COM apartment's thread.
        SV_CHECK_TEXT(engine.Field("thread"),
                      log.at(log.Find("host.CoInitializeEx")).Field("thread"));
    }

    // The class as it was passed to registration, read from the log.
    const int registered = log.Find("host.RegisterClassExW");
    if (SV_CHECK(registered >= 0)) {
        const LogEntry& c = log.at(registered);
        SV_CHECK_TEXT(c.Field("class"), kMainClass);
        // Flags are compared as text, so the expected value goes through HexValue: CS_HREDRAW |
        // CS_VREDRAW becomes "0x3".
        SV_CHECK_TEXT(c.Field("style"), HexValue(CS_HREDRAW | CS_VREDRAW));
        SV_CHECK_TEXT(c.Field("class_extra"), "0");
        SV_CHECK_TEXT(c.Field("window_extra"), "0");
        SV_CHECK_TEXT(c.Field("instance"), "exe");
        // The icon must be resource 101 of the executable, the same one the resources scenario
        // inspects.
        SV_CHECK_TEXT(c.Field("icon"), "exe#101");
        SV_CHECK_TEXT(c.Field("cursor"), "arrow");
        SV_CHECK_TEXT(c.Field("brush"), "0x0");
        SV_CHECK_TEXT(c.Field("menu"), "(null)");
        SV_CHECK_TEXT(c.Field("result"), "ok");
    }
    SV_CHECK_NUMBER(log.Count("host.RegisterClassExW"), 1);

    // This is the entry logged on the way into the call; the handle it produced is in the separate
    // result entry.
    const int made = log.Find("host.CreateWindowExW");
    if (SV_CHECK(made >= 0)) {
        const LogEntry& w = log.at(made);
        SV_CHECK_TEXT(w.Field("ex_style"), "0x0");
        SV_CHECK_TEXT(w.Field("class"), kMainClass);
        SV_CHECK_TEXT(w.Field("title"), "snapvane");
        SV_CHECK_TEXT(w.Field("style"), HexValue(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        SV_CHECK_TEXT(w.Field("parent"), "0x0");
        SV_CHECK_TEXT(w.Field("menu"), "0x0");
        SV_CHECK_TEXT(w.Field("instance"), "exe");
        SV_CHECK_TEXT(w.Field("parameter"), "set");
    }

    // What the system reports about the live window and its class (the class's icon and brush
    // are not readable from another process under wine; the class record above shows them).
    wchar_t title[64] = {};
    ::GetWindowTextW(window, title, 64);
    SV_CHECK_TEXT(Utf8(title), "snapvane");
    // Read from the live class, so it confirms the logged registration from the system's side.
    SV_CHECK_NUMBER(static_cast<long long>(::GetClassLongPtrW(window, GCL_STYLE)),
                    CS_HREDRAW | CS_VREDRAW);
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    // WS_OVERLAPPEDWINDOW combines several bits. Comparing the masked value with the whole
    // constant requires them all, where a test for nonzero would accept one.
    SV_CHECK((style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW);
    SV_CHECK((style & WS_VISIBLE) != 0);
    SV_CHECK(::GetParent(::GetWindow(window, GW_CHILD)) == window);
    CheckClosesWithExitCode0(host, window);
}

// One command line and the arguments expected from it. The expected values are the UTF-8 bytes in
// lower-case hex, so "alpha" is 616c706861.
struct ArgumentsCase {
    const wchar_t* command_line;
    std::vector<std::string> utf8_hex; // what the engine must receive, in order
};

// Checks that command-line arguments reach the engine split, in order and as UTF-8. The parameter
// picks the case.
void Arguments(HostProcess& host, const std::vector<std::string>& parameters) {
    const std::map<std::string, ArgumentsCase> cases = {
        {"two", {L"alpha \"beta gamma\"", {"616c706861", "626574612067616d6d61"}}},
        // U+00C7 U+0065..., CJK, and a quoted text with two accented letters.
        {"non-ascii",
         {L"\u00c7ekim \u5199\u771f \"na\u00efve caf\u00e9\"",
          {"c387656b696d", "e58699e79c9f", "6e61c3af766520636166c3a9"}}},
        // The unpaired surrogate arrives as "" and the next argument keeps its place.
        {"surrogate",
         {L"one \xd800 three \"x\xdc00y\" last", {"6f6e65", "", "7468726565", "", "6c617374"}}},
    };
    // An unknown case name makes at() throw, so it cannot pass as an empty test.
    const ArgumentsCase& c = cases.at(parameters.at(0));
    SV_CHECK(host.Start(c.command_line));
    HWND window = host.WaitForMainWindow();
    if (!SV_CHECK(window != nullptr)) {
        return;
    }
    const CallLog log = host.Log();
    const int created = log.Find("engine_create");
    if (SV_CHECK(created >= 0)) {
        const LogEntry& engine = log.at(created);
        // The program path is not counted: the case "two" expects 2 although the command line has
        // three parts.
        SV_CHECK_NUMBER(engine.Number("argc"), static_cast<long long>(c.utf8_hex.size()));
        SV_CHECK_TEXT(engine.Field("argv"), "set");
        for (size_t i = 0; i < c.utf8_hex.size(); ++i) {
            SV_CHECK_TEXT(engine.Field("arg" + std::to_string(i)), c.utf8_hex[i]);
        }
        // The field just past the last expected argument must be absent, so an extra argument is
        // caught. With two arguments this looks for arg2.
        SV_CHECK_TEXT(engine.Field("arg" + std::to_string(c.utf8_hex.size())), "<missing>");
    }
    CheckClosesWithExitCode0(host, window);
}

// Checks the complete shutdown, started either by the system menu's command or by WM_CLOSE
// directly.
void Close(HostProcess& host, const std::vector<std::string>& parameters) {
    // The close button and the system menu's Close arrive as SC_CLOSE; Alt+F4 too.
    const bool system_command = parameters.at(0) == "system-command";
    SV_CHECK(host.Start());
    HWND window = host.WaitForMainWindow();
    if (!SV_CHECK(window != nullptr)) {
        return;
    }
    // Shutdown steps are searched only from here on, so default processing logged during startup
    // cannot match.
    const int mark = static_cast<int>(host.Log().entries().size());
    if (system_command) {
        ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    // Waiting for the exit first means the log read below already holds the last calls of the
    // process.
    SV_CHECK_NUMBER(host.WaitForExit(), 0);
    SV_CHECK(!::IsWindow(window));

    const CallLog log = host.Log();
    if (system_command) {
        // Default processing turns SC_CLOSE into WM_CLOSE, so the host has to pass the command on;
        // from there both variants follow the same path. In the order below 0x10 is WM_CLOSE and
        // 0x2 is WM_DESTROY.
        SV_CHECK(log.Find("host.DefWindowProcW", {{"msg", HexValue(WM_SYSCOMMAND)}}, mark) >= 0);
    }
    // Default processing of WM_CLOSE destroys the window; the view goes before the quit message.
    CheckOrder(log,
               {{"host.DefWindowProcW", {{"msg", "0x10"}}},
                {"top_level_message", {{"msg", "0x2"}}},
                {"view_controller_destroy", {}},
                {"engine_destroy", {{"owner", "controller"}}},
                {"host.PostQuitMessage", {{"code", "0"}}},
                {"host.GetMessageW.quit", {{"code", "0"}}},
                {"host.CoUninitialize", {}},
                {"host.UnregisterClassW", {{"class", kMainClass}, {"result", "1"}}}},
               mark);
    // The order check would accept repeated entries, so the counts make sure that the view is
    // destroyed and the quit message posted just once.
    SV_CHECK_NUMBER(log.Count("view_controller_destroy"), 1);
    SV_CHECK_NUMBER(log.Count("host.PostQuitMessage"), 1);
    SV_CHECK_TEXT(host.Stderr(), "");
}

// Checks how the host ends when the engine or the view controller cannot be created: exit code 1,
// no message loop, and the window still cleaned up. The parameter selects which of the two fails.
void OpenFailure(HostProcess& host, const std::vector<std::string>& parameters) {
    const bool view_controller = parameters.at(0) == "view-controller";
    // The content is empty because the presence of the file is the switch.
    host.SetSwitch(view_controller ? L"engine-fail-view-controller" : L"engine-fail-engine", "");
    SV_CHECK(host.Start());
    // No window is waited for, because the host is expected to end by itself.
    SV_CHECK_NUMBER(host.WaitForExit(), 1);

    const std::string err = host.Stderr();
    if (view_controller) {
        // Both line endings are accepted, since a stream in text mode writes "\n" as "\r\n".
        SV_CHECK(err == "Failed to create view controller.\n" ||
                 err == "Failed to create view controller.\r\n");
    } else {
        // A failed engine is silent; only the view controller's failure is reported on standard
        // error.
        SV_CHECK_TEXT(err, "");
    }
    const CallLog log = host.Log();
    // No message loop and no COM uninitialisation on this path.
    SV_CHECK_NUMBER(log.Count("host.GetMessageW"), 0);
    SV_CHECK_NUMBER(log.Count("host.CoUninitialize"), 0);
    SV_CHECK_NUMBER(log.Count("plugin_register"), 0);
    SV_CHECK_NUMBER(log.Count("view_get_native_window"), 0);
    const int made = log.Find("host.CreateWindowExW.result");
    // The created window's handle is taken from the log so that the destruction is checked for
    // this same window, after its creation.
    if (SV_CHECK(made >= 0)) {
        // The window stayed until the window object was destroyed.
        CheckOrder(log,
                   {{"host.DestroyWindow", {{"hwnd", log.at(made).Field("hwnd")}}},
                    {"host.UnregisterClassW", {{"result", "1"}}}},
                   made);
    }
    if (view_controller) {
        // The client layer still held the engine and releases it.
        SV_CHECK_NUMBER(log.Count("engine_destroy"), 1);
    }
}

// Text in the console of another process, read by attaching to it; "" when it has none.
std::string ConsoleTextOf(DWORD process_id, bool* attached) {
    *attached = ::AttachConsole(process_id) != FALSE;
    // A process can be attached to one console at a time, so the caller must have released its own
    // first. Attaching also fails when the other process has no console, which the no-console case
    // relies on.
    if (!*attached) {
        return {};
    }
    std::string text;
    // CONOUT$ opens the screen buffer of the console attached just now, whatever this program's
    // standard output refers to.
    HANDLE screen =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(screen, &info)) {
        // Covers the whole buffer and not just the visible part: 80 columns by 300 rows are 24000
        // cells. The rows follow one another padded with blanks and without line breaks.
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        std::wstring buffer(cells, L' ');
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(screen, buffer.data(), cells, COORD{0, 0}, &read);
        // Keeps only the cells actually read; after a failed read the text is empty.
        buffer.resize(read);
        text = Utf8(buffer);
    }
    if (screen != INVALID_HANDLE_VALUE) {
        ::CloseHandle(screen);
    }
    ::FreeConsole();
    return text;
}

// Keeps the host under this debugger until its entry has settled the console, then lets it run
// on its own.
bool StartUnderDebugger(HostProcess& host) {
    // The thread that starts the process this way becomes its debugger, and the debug events below
    // must be waited for on this same thread.
    if (!host.Start(L"", DEBUG_ONLY_THIS_PROCESS)) {
        return false;
    }
    const ULONGLONG deadline = ::GetTickCount64() + 30000;
    bool detached = false;
    while (!detached && ::GetTickCount64() < deadline) {
        DEBUG_EVENT event{};
        // The short timeout keeps the loop coming back to the log and the deadline when no event
        // arrives.
        if (::WaitForDebugEvent(&event, 50)) {
            DWORD status = DBG_CONTINUE;
            // The file handles that arrive with process and DLL events belong to the debugger, so
            // they are closed here to avoid collecting one for each loaded module.
            if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT &&
                event.u.CreateProcessInfo.hFile != nullptr) {
                ::CloseHandle(event.u.CreateProcessInfo.hFile);
            } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT &&
                       event.u.LoadDll.hFile != nullptr) {
                ::CloseHandle(event.u.LoadDll.hFile);
            } else if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                       event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                // Breakpoints are continued because the system raises one when a debugged process
                // starts. Other exceptions are handed back so that the host's own handlers see
                // them as usual.
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        }
        // CoInitializeEx follows the console setup, so once it is logged the host has already
        // asked whether a debugger is present. Detaching earlier could change that answer.
        // Kill-on-exit is turned off so the host does not depend on this program's lifetime.
        if (host.Log().Find("host.CoInitializeEx") >= 0) {
            ::DebugSetProcessKillOnExit(FALSE);
            detached = ::DebugActiveProcessStop(host.process_id()) != FALSE;
        }
    }
    // False means the deadline passed without a successful detach.
    return detached;
}

// Checks which console the host ends up with: its parent's, a new one when a debugger is present,
// or none. The parameter is "parent-console", "debugger" or "no-console".
void Console(HostProcess& host, const std::vector<std::string>& parameters) {
    const std::string mode = parameters.at(0);
    const bool parent_console = mode == "parent-console";
    const bool debugger = mode == "debugger";
    // The checks program is the host's parent: with or without a console of its own.
    if (parent_console) {
        ::FreeConsole();
        // AllocConsole fails while the process still has a console, which is why the old one is
        // released first.
        SV_CHECK(::AllocConsole());
    } else {
        ::FreeConsole();
    }
    SV_CHECK(debugger ? StartUnderDebugger(host) : host.Start());
    HWND window = host.WaitForMainWindow();
    if (!SV_CHECK(window != nullptr)) {
        return;
    }
    const CallLog log = host.Log();
    if (parent_console) {
        // Windows attaches here; wine has already put the graphical child into its parent's
        // console, so its AttachConsole reports failure. Either way no console is made.
        SV_CHECK(log.Find("host.AttachConsole", {{"process", "-1"}}) >= 0);
        // The host shares this console: it appears among the console's processes.
        DWORD processes[16] = {};
        // The return value is the total number of processes and can exceed the array, so the loop
        // is bounded by 16 as well as by the count.
        const DWORD count = ::GetConsoleProcessList(processes, 16);
        bool listed = false;
        for (DWORD i = 0; i < count && i < 16; ++i) {
            listed = listed || processes[i] == host.process_id();
        }
        SV_CHECK(listed);
    } else {
        // With no console in the parent, attaching must fail. What the host does next depends on
        // the debugger query.
        SV_CHECK(log.Find("host.AttachConsole", {{"process", "-1"}, {"result", "0"}}) >= 0);
        SV_CHECK(log.Find("host.IsDebuggerPresent", {{"result", debugger ? "1" : "0"}}) >= 0);
    }
    if (debugger) {
        // The streams must be connected to the new console before the engine prints, and all of
        // this comes before COM is initialized.
        CheckOrder(log, {{"host.AllocConsole", {{"result", "1"}}},
                         {"resync_output_streams", {}},
                         {"host.CoInitializeEx", {}}});
        bool attached = false;
        // Possible because this program gave up its own console at the start of the scenario.
        const std::string text = ConsoleTextOf(host.process_id(), &attached);
        SV_CHECK(attached);
        SV_CHECK(text.find("test engine: standard output reaches the console") !=
                 std::string::npos);
        SV_CHECK(text.find("test engine: standard error reaches the console") != std::string::npos);
        // Nothing went to the streams the parent handed over.
        SV_CHECK_TEXT(host.Stderr(), "");
    } else {
        // Without a debugger the host must neither create a console nor redirect its streams,
        // whether or not it found a parent's console.
        SV_CHECK_NUMBER(log.Count("host.AllocConsole"), 0);
        SV_CHECK_NUMBER(log.Count("resync_output_streams"), 0);
    }
    if (mode == "no-console") {
        // Starts as true so that the check passes only if the attempt really reported failure.
        bool attached = true;
        ConsoleTextOf(host.process_id(), &attached);
        SV_CHECK(!attached);
    }
    CheckClosesWithExitCode0(host, window);
}

// Returns a copy, so the bytes stay valid after the module is freed. A resource that does not
// exist gives an empty string, which the callers' size and search checks then reject.
std::string ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC found = ::FindResourceW(module, name, type);
    if (found == nullptr) {
        return {};
    }
    HGLOBAL loaded = ::LoadResource(module, found);
    const auto* data = static_cast<const char*>(::LockResource(loaded));
    return data == nullptr ? std::string() : std::string(data, ::SizeofResource(module, found));
}

// The most significant byte comes first, as PNG stores its numbers: 00 00 01 00 gives 256. Reading
// past the end throws through at().
unsigned ReadBigEndian32(const std::string& bytes, size_t at) {
    unsigned value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    }
    return value;
}

// The key 040904e4 joins language 0x0409 and code page 0x04e4, which is 1252, the same pair the
// translation check expects. The text pointer refers into the block, so the result is copied out.
std::string VersionString(const std::vector<char>& block, const wchar_t* key) {
    wchar_t* text = nullptr;
    UINT length = 0;
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + key;
    if (!::VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) ||
        text == nullptr) {
        return "<missing>";
    }
    // The reported length includes the terminator, so "1.0.0" has length 6 and 5 characters are
    // kept.
    return Utf8(std::wstring(text, length > 0 ? length - 1 : 0));
}

// Checks the icon, manifest and version data inside the executable. The host is never started
// here, so its parameter is unused. An optional first parameter names an .ico file to compare
// with.
void Resources(HostProcess&, const std::vector<std::string>& parameters, const std::wstring& exe) {
    // Mapping the file as data gives access to its resources without running any of its code.
    HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!SV_CHECK(module != nullptr)) {
        return;
    }
    // Icon 101: one 256 x 256, 32-bit image stored as PNG.
    const std::string group = ResourceBytes(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    // The group is a 6-byte header followed by one 14-byte entry for each image, so this size
    // allows exactly one image.
    if (SV_CHECK(group.size() == 6 + 14)) {
        const auto* d = reinterpret_cast<const unsigned char*>(group.data());
        SV_CHECK_NUMBER(d[4] | (d[5] << 8), 1);    // image count
        // The size fields are single bytes, and 256 is stored as 0.
        SV_CHECK_NUMBER(d[6], 0);                  // width 256
        SV_CHECK_NUMBER(d[7], 0);                  // height 256
        SV_CHECK_NUMBER(d[12] | (d[13] << 8), 32); // bits per pixel
        // The last two bytes of the entry, low byte first, are the id of the RT_ICON resource that
        // holds the image itself.
        const int id = d[18] | (d[19] << 8);
        const std::string image = ResourceBytes(module, MAKEINTRESOURCEW(id), RT_ICON);
        // A PNG begins with 8 signature bytes and a 25-byte header chunk, 33 in all, so the reads
        // below stay within the data.
        if (SV_CHECK(image.size() > 33)) {
            SV_CHECK(image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0);
            // The width is at 16, after the signature (8), the chunk length (4) and the chunk type
            // (4); the height follows at 20.
            SV_CHECK_NUMBER(ReadBigEndian32(image, 16), 256);
            SV_CHECK_NUMBER(ReadBigEndian32(image, 20), 256);
            SV_CHECK_NUMBER(static_cast<unsigned char>(image[24]), 8); // bits per channel
            SV_CHECK_NUMBER(static_cast<unsigned char>(image[25]), 6); // RGBA
        }
        // The picture is the one drawn by the repository's script.
        if (!parameters.empty()) {
            HANDLE file = ::CreateFileA(parameters[0].c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
            // Room for 1 MiB. A larger file would be cut off here and then fail the comparison.
            std::string ico(1 << 20, '\0');
            DWORD got = 0;
            ::ReadFile(file, ico.data(), static_cast<DWORD>(ico.size()), &got, nullptr);
            ::CloseHandle(file);
            ico.resize(got);
            // A single-image .ico has a 6-byte header and a 16-byte entry, 22 bytes, before the
            // image. The rest must match the resource byte for byte.
            SV_CHECK(ico.size() > 22 && ico.substr(22) == image);
        }
    }

    // The manifest is searched as plain text, so spacing or quoting that differs from these
    // strings fails the check.
    const std::string manifest = ResourceBytes(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    for (const char* needle :
         {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2</dpiAwareness>",
          "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
          "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"}) {
        if (!SV_CHECK(manifest.find(needle) != std::string::npos)) {
            std::printf("  manifest lacks %s\n", needle);
        }
    }
    ::FreeLibrary(module);

    DWORD ignored = 0;
    // The size is 0 when the file has no version data, which leaves the block empty. The pointers
    // obtained below refer into this block, so it has to outlive them.
    std::vector<char> block(::GetFileVersionInfoSizeW(exe.c_str(), &ignored));
    if (!SV_CHECK(!block.empty() &&
                  ::GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(block.size()),
                                        block.data()))) {
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (SV_CHECK(
            ::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))) {
        SV_CHECK_TEXT(HexValue(fixed->dwSignature), "0xfeef04bd");
        // The upper 16 bits are the first part of the version and the lower 16 the second: 0x10000
        // is 1.0. The LS half holds the remaining two parts, both 0.
        SV_CHECK_TEXT(HexValue(fixed->dwFileVersionMS), "0x10000");
        SV_CHECK_TEXT(HexValue(fixed->dwFileVersionLS), "0x0");
        SV_CHECK_TEXT(HexValue(fixed->dwProductVersionMS), "0x10000");
        SV_CHECK_TEXT(HexValue(fixed->dwProductVersionLS), "0x0");
        SV_CHECK_NUMBER(fixed->dwFileType, VFT_APP);
    }
    WORD* translation = nullptr;
    // One translation is a pair of 16-bit values, language and code page, so at least 4 bytes are
    // needed before both are read.
    if (SV_CHECK(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                                  reinterpret_cast<void**>(&translation), &length) &&
                 length >= 4)) {
        SV_CHECK_TEXT(HexValue(translation[0]), "0x409");
        SV_CHECK_NUMBER(translation[1], 1252);
    }
    SV_CHECK_TEXT(VersionString(block, L"FileVersion"), "1.0.0");
    SV_CHECK_TEXT(VersionString(block, L"ProductVersion"), "1.0.0");
    SV_CHECK_TEXT(VersionString(block, L"InternalName"), "snapvane");
    SV_CHECK_TEXT(VersionString(block, L"ProductName"), "snapvane");
    SV_CHECK_TEXT(VersionString(block, L"OriginalFilename"), "snapvane.exe");
    SV_CHECK_TEXT(VersionString(block, L"CompanyName"), "Snapvane");
    SV_CHECK(VersionString(block, L"FileDescription").size() > 1);
}

} // namespace

// Runs one scenario per process. The exit code is 0 when no check failed, 1 when at least one did,
// and 2 when the command line is unusable, so a mistyped scenario name is not taken for a pass or
// a failed check.
int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::printf("usage: host_scenarios SCENARIO PATH\\TO\\snapvane.exe [PARAMETER...]\n");
        return 2;
    }
    const std::string scenario = Utf8(argv[1]);
    const std::wstring exe = argv[2];
    std::vector<std::string> parameters;
    // Everything after the executable's path goes to the scenario as UTF-8, so its own parameters
    // start at index 0.
    for (int i = 3; i < argc; ++i) {
        parameters.push_back(Utf8(argv[i]));
    }
    using Scenario = std::function<void(HostProcess&, const std::vector<std::string>&)>;
    // The scenarios share one signature. Resources also needs the executable's path, which the
    // lambda supplies.
    const std::map<std::string, Scenario> scenarios = {
        {"geometry", Geometry},
        {"resize", Resize},
        {"handled-size", HandledSize},
        {"font-change", FontChange},
        {"dpi-change", DpiChange},
        {"activate", Activate},
        {"startup", Startup},
        {"arguments", Arguments},
        {"close", Close},
        {"console", Console},
        {"open-failure", OpenFailure},
        {"resources",
         [&exe](HostProcess& host, const std::vector<std::string>& p) { Resources(host, p, exe); }},
    };
    const auto found = scenarios.find(scenario);
    if (found == scenarios.end()) {
        std::printf("unknown scenario %s\n", scenario.c_str());
        return 2;
    }
    {
        // The inner scope ends the host before the summary is printed: the destructor terminates a
        // process that a scenario left running after an early return.
        HostProcess host(exe);
        found->second(host, parameters);
    }
    std::printf("%s %s: %d failed check(s)\n", FailureCount() == 0 ? "PASS" : "FAIL",
                scenario.c_str(), FailureCount());
    return FailureCount() == 0 ? 0 : 1;
}
