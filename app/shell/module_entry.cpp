// The symbol the engine looks up in data/app.so.

#include "app/shell/app_main.h"

#ifdef _WIN32
#define SNAPVANE_MODULE_ENTRY __declspec(dllexport)
#else
#define SNAPVANE_MODULE_ENTRY __attribute__((visibility("default")))
#endif

extern "C" SNAPVANE_MODULE_ENTRY void snapvane_app_main() {
    snapvane::shell::main();
}
