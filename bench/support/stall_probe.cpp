/*
 * Records the longest pause between timer ticks together with the thread's CPU and waiting time
 * during it. Each tick is compared with the baseline left by the previous one, then becomes the
 * next baseline.
 */
#include "stall_probe.h"

#include <fstream>

namespace snapvane::benchsupport {

ThreadTimes currentThreadTimes() {
    ThreadTimes times;
    std::ifstream schedstat("/proc/thread-self/schedstat");
    long long onCpu = 0, waiting = 0;
    // Both values must parse; otherwise the times stay zero.
    if (schedstat >> onCpu >> waiting) {
        times.onCpuNs = onCpu;
        times.waitingNs = waiting;
    }
    return times;
}

StallProbe::StallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const qint64 gap = sinceTick_.nsecsElapsed();
        const ThreadTimes now = currentThreadTimes();
        if (gap > stall_.longestGapNs)
            stall_ = {gap, {now.onCpuNs - atTick_.onCpuNs, now.waitingNs - atTick_.waitingNs}};
        atTick_ = now;
        sinceTick_.restart();
    });
}

void StallProbe::start() {
    timer_.start(5);
    // Sets the baseline for the first tick, which needs the event loop to run.
    atTick_ = currentThreadTimes();
    sinceTick_.start();
}

double StallProbe::takeLongestMs() {
    const double ms = stall_.longestGapNs / 1e6;
    stall_ = {};
    return ms;
}

} // namespace snapvane::benchsupport
