// The symbol the engine looks up in data/app.so.

#include "app/shell/app_main.h"

extern "C" __attribute__((visibility("default"))) void snapvane_app_main() {
    snapvane::shell::main();
}
