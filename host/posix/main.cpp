// snapvane: the program the user starts. Opens the one main window, which starts the UI engine
// with the application module, and runs the event loop until the window is closed.

#include "command_line.h"
#include "engine_host_window.h"
#include "engine_project.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    // Arguments are taken before Qt removes its own options from argv.
    std::vector<std::string> arguments = CommandLineArgumentsUtf8(argc, argv);

    // A widgets application: the module's native folder dialog needs one.
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setOrganizationName(QStringLiteral("Snapvane"));
    QApplication::setApplicationName(QStringLiteral("snapvane"));
    // Lets the desktop match the window to the menu entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral(SNAPVANE_APP_ID));

    // Found from the executable's folder, whatever the working directory is.
    EngineProject project =
        EngineProject::forProgramFolder(QApplication::applicationDirPath().toStdString());
    project.setEntryArguments(std::move(arguments));

    auto window = std::make_unique<EngineHostWindow>(project);
    if (!window->Open(QStringLiteral("snapvane"), QPoint(10, 10), QSize(1280, 720))) {
        window.reset();
        return 1;
    }
    window->SetQuitWhenClosed(true);
    QApplication::exec();
    window.reset();
    return 0;
}
