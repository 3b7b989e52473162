// Preparation threads give way to the UI thread: only the thread that asks is lowered, once.
#include "app/imaging/thread_priority.h"

#include <QtTest>

#include <thread>

#if defined(Q_OS_LINUX)
#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace snapvane::imaging;

namespace {

#if defined(Q_OS_LINUX)
// Asks the kernel for this thread's own id; getpid would return the same number in each thread of
// the process.
id_t currentThread() {
    return static_cast<id_t>(::syscall(SYS_gettid));
}

// Since -1 is also a valid nice value, errno decides whether the call failed. The 1000 lies
// outside the nice range of -20 to 19, so a failed read of the main thread ends in the skip below.
int niceOf(id_t thread) {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    return errno == 0 ? nice : 1000;
}
#endif

} // namespace

class TestThreadPriority : public QObject {
    Q_OBJECT
  private slots:
    void lowersOnlyTheCallingThreadOnce();
};

void TestThreadPriority::lowersOnlyTheCallingThreadOnce() {
#if !defined(Q_OS_LINUX)
    QSKIP("nice values of single threads are a Linux notion");
#else
    const id_t main = currentThread();
    const int mainBefore = niceOf(main);
    // Nice values stop at 19, so a start close to that would leave no room for the increase
    // checked below.
    if (mainBefore > 10)
        QSKIP("the test already runs at a low priority");

    int workerBefore = 0, workerAfter = 0, workerAgain = 0;
    std::thread worker([&] {
        const id_t self = currentThread();
        workerBefore = niceOf(self);
        lowerCurrentThreadPriority();
        workerAfter = niceOf(self);
        lowerCurrentThreadPriority();
        workerAgain = niceOf(self);
    });
    // The join must come before the captured ints are read, because the worker writes them without
    // a lock.
    worker.join();
    QCOMPARE(workerBefore, mainBefore);
    QVERIFY2(workerAfter > workerBefore,
             qPrintable(QStringLiteral("nice %1 -> %2").arg(workerBefore).arg(workerAfter)));
    QCOMPARE(workerAgain, workerAfter);

    // Neither the asking thread's parent nor threads started later inherit it.
    QCOMPARE(niceOf(main), mainBefore);
    int later = 0;
    std::thread fresh([&] { later = niceOf(currentThread()); });
    fresh.join();
    QCOMPARE(later, mainBefore);
#endif
}

QTEST_GUILESS_MAIN(TestThreadPriority)
#include "tst_thread_priority.moc"
