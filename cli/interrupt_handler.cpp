#include "interrupt_handler.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace snapvane::cli {

namespace {

int interruptPipe[2] = {-1, -1};
std::atomic<int> interrupts{0};

void onInterrupt(int) {
    if (interrupts.fetch_add(1) >= 1)
        ::_exit(InterruptHandler::exitCancelled);
    const char byte = 1;
    const int saved = errno;
    [[maybe_unused]] const auto written = ::write(interruptPipe[1], &byte, 1);
    errno = saved;
}

bool installHandlers() {
    if (interruptPipe[0] < 0 && ::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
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
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char byte;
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

} // namespace snapvane::cli
