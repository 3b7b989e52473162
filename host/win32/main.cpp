/*
 * Starts the host: settles the console, builds the project, opens the window and pumps messages
 * until quit. The arguments must be in the project before the window is made, because the window
 * keeps its own copy.
 */
#include <windows.h>

#include <objbase.h>

#include <cstdlib>
#include <memory>

#include "command_line.h"
#include "console.h"
#include "engine_host_window.h"
#include "engine_project.h"
#include "executable_folder.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    using namespace snapvane::host;

    // A new console is opened only when there is no parent console to attach to and a debugger is
    // present.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
        OpenDebugConsole();
    }
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // "data" lies beside the executable, whatever the working directory.
    EngineProject project(BesideExecutable(L"data"));
    project.set_entrypoint_arguments(CommandLineArgumentsUtf8());

    auto window = std::make_unique<EngineHostWindow>(project);
    if (!window->Open(L"snapvane", {10, 10}, {1280, 720})) {
        window.reset();
        return EXIT_FAILURE;
    }
    window->SetQuitWhenClosed(true);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) != 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    ::CoUninitialize();
    window.reset();
    return EXIT_SUCCESS;
}
