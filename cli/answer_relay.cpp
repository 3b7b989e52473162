/*
 * Puts a pipe between stdout and the terminal so that each chunk of output can have the bar
 * cleared before it and redrawn after it. The constructor swaps descriptor 1 for the pipe's
 * writing end, the notifier calls relay() from the Qt event loop when bytes arrive, and finish()
 * drains the rest and undoes the swap. A terminalOut_ of -1 means nothing is redirected, which is
 * how it stays on Windows or when stdout is no terminal.
 */
#include "answer_relay.h"

#include <QSocketNotifier>

#include <cstdio>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace snapvane::cli {

#ifdef _WIN32
// A Windows console has no pipe-and-dup2 way round the bar; answers are written as they come.
AnswerRelay::AnswerRelay(std::function<void()> clearBar, std::function<void()> redrawBar)
    : clearBar_(std::move(clearBar)), redrawBar_(std::move(redrawBar)) {}

AnswerRelay::~AnswerRelay() = default;

void AnswerRelay::relay() {}

void AnswerRelay::finish() {
    std::fflush(stdout);
}
#else

AnswerRelay::AnswerRelay(std::function<void()> clearBar, std::function<void()> redrawBar)
    : clearBar_(std::move(clearBar)), redrawBar_(std::move(redrawBar)) {
    if (::isatty(STDOUT_FILENO) != 1 || ::pipe2(pipe_, O_CLOEXEC) != 0)
        return;
    // Only the reading end may not block; the run's writes must never be dropped.
    ::fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
    // Text already buffered has to leave before the swap, or it would go into the pipe.
    std::fflush(stdout);
    terminalOut_ = ::dup(STDOUT_FILENO);
    ::dup2(pipe_[1], STDOUT_FILENO);
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { relay(); });
}

AnswerRelay::~AnswerRelay() {
    finish();
}

void AnswerRelay::relay() {
    char buffer[4096];
    ssize_t got;
    // The pipe's writing end is still open here, so it is the non-blocking read failing on an
    // empty pipe that ends the loop.
    while ((got = ::read(pipe_[0], buffer, sizeof buffer)) > 0) {
        clearBar_();
        for (ssize_t at = 0; at < got;) {
            const ssize_t put = ::write(terminalOut_, buffer + at, std::size_t(got - at));
            if (put <= 0)
                break;
            at += put;
        }
        redrawBar_();
    }
}

void AnswerRelay::finish() {
    // Makes a second call harmless: the destructor calls this again after an explicit finish().
    if (terminalOut_ < 0)
        return;
    // Buffered text must enter the pipe first, so that relay() can carry it out before the pipe
    // closes.
    std::fflush(stdout);
    relay();
    ::dup2(terminalOut_, STDOUT_FILENO);
    ::close(terminalOut_);
    terminalOut_ = -1;
    // The notifier goes before the descriptor it watches is closed.
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}
#endif

} // namespace snapvane::cli
