/*
 * Turns an interrupt from the system into a Qt signal, with one implementation for Windows and one
 * for POSIX. The system's callback carries no object, so the state it needs is global. The first
 * interrupt is handed to the event loop, by a queued call or through a pipe; the next ends the
 * process unless rearm has set the count back to zero.
 */
#include "interrupt_handler.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#ifdef _WIN32
#include <QPointer>

#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace snapvane::cli {

#ifdef _WIN32
namespace {

std::atomic<int> interrupts{0};
QPointer<InterruptHandler> handler;

// Windows calls this on a thread of its own for Ctrl-C, Ctrl-Break and the console closing.
BOOL WINAPI onConsoleControl(DWORD) {
    if (interrupts.fetch_add(1) >= 1)
        ::_exit(InterruptHandler::exitCancelled);
    // Queued, so that interrupted() is emitted in the handler's own thread and not in the
    // console's.
    QMetaObject::invokeMethod(handler.data(), &InterruptHandler::interrupted, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

InterruptHandler::InterruptHandler(QObject* parent) : QObject(parent) {
    handler = this;
    installed_ = ::SetConsoleCtrlHandler(onConsoleControl, TRUE) != 0;
}

InterruptHandler::~InterruptHandler() {
    restoreDefaults();
}

void InterruptHandler::rearm() {
    interrupts = 0;
}

void InterruptHandler::restoreDefaults(bool) {
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
}
#else

namespace {

int interruptPipe[2] = {-1, -1};
std::atomic<int> interrupts{0};

void onInterrupt(int) {
    // fetch_add returns the count before adding: 0 for the first interrupt, which goes on below,
    // and 1 for the second, which exits.
    if (interrupts.fetch_add(1) >= 1)
        ::_exit(InterruptHandler::exitCancelled);
    const char byte = 1;
    // write may change errno while the interrupted code is about to read it.
    const int saved = errno;
    [[maybe_unused]] const auto written = ::write(interruptPipe[1], &byte, 1);
    errno = saved;
}

bool installHandlers() {
    // The pipe is made once and reused by a later handler. Non-blocking ends lets the drain loop
    // stop at an empty pipe and keep the signal handler from hanging on a full one.
    if (interruptPipe[0] < 0 && ::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Restartable system calls resume after the signal instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    // SIGTERM (a service manager, kill) ends a watch as Ctrl-C does.
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace

InterruptHandler::InterruptHandler(QObject* parent) : QObject(parent) {
    if (!installHandlers())
        return;
    notifier_ = std::make_unique<QSocketNotifier>(interruptPipe[0], QSocketNotifier::Read);
    installed_ = true;
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char byte;
        // Empties the pipe, as a byte left behind would activate the notifier again.
        while (::read(interruptPipe[0], &byte, 1) > 0) {
        }
        emit interrupted();
    });
}

InterruptHandler::~InterruptHandler() {
    restoreDefaults();
}

void InterruptHandler::rearm() {
    interrupts = 0;
}

void InterruptHandler::restoreDefaults(bool keepTerminate) {
    ::signal(SIGINT, SIG_DFL);
    if (!keepTerminate)
        ::signal(SIGTERM, SIG_DFL);
}

#endif

} // namespace snapvane::cli
