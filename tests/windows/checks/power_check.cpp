// Under wine or Windows: the app's SleepInhibitor asks Windows to keep the system awake while it
// is held and gives the request back when released. Prints the execution states it saw and
// exits 0 when they are right.
#include "app/power/sleep_inhibitor.h"

#include <QCoreApplication>

#include <windows.h>

#include <cstdio>

namespace {

// A call without ES_CONTINUOUS changes nothing lasting and answers the state in force.
EXECUTION_STATE stateInForce() {
    return ::SetThreadExecutionState(0);
}

bool check(bool ok, const char* what, EXECUTION_STATE state) {
    std::printf("%s %s: state 0x%08lx\n", ok ? "ok" : "FAIL", what, static_cast<unsigned long>(state));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    snapvane::power::SleepInhibitor inhibitor(QStringLiteral("Snapvane"));
    bool ok = true;

    inhibitor.hold(QStringLiteral("Uploading photos"));
    const EXECUTION_STATE held = stateInForce();
    ok = check(inhibitor.held(), "held after hold()", held) && ok;
    ok = check((held & ES_SYSTEM_REQUIRED) != 0, "system required while held", held) && ok;

    inhibitor.release();
    const EXECUTION_STATE released = stateInForce();
    ok = check(!inhibitor.held(), "not held after release()", released) && ok;
    ok = check((released & ES_SYSTEM_REQUIRED) == 0, "system no longer required", released) && ok;
    return ok ? 0 : 1;
}
