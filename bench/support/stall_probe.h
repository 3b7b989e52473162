#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>

namespace snapvane::benchsupport {

// The calling thread's time on a CPU so far, and its time spent runnable but waiting for one
// (Linux schedstat): a stall is then told apart as work of our own or a thread not scheduled.
struct ThreadTimes {
    qint64 onCpuNs = 0;
    qint64 waitingNs = 0;
};
ThreadTimes currentThreadTimes();

struct Stall {
    qint64 longestGapNs = 0;
    ThreadTimes inLongestGap; // what the UI thread did during the longest gap
};

// A 5 ms timer on the UI thread: the longest gap between its ticks, and what the thread did in it.
class StallProbe {
  public:
    StallProbe();
    void start();
    void stop() { timer_.stop(); }
    const Stall& stall() const { return stall_; }
    // The longest gap since the last call, in ms; the count starts over.
    double takeLongestMs();

  private:
    QTimer timer_;
    QElapsedTimer sinceTick_;
    ThreadTimes atTick_;
    Stall stall_;
};

} // namespace snapvane::benchsupport
