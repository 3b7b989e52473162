#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace snapvane::cli {

// With stdout and stderr on one terminal, the service's raw answers would land inside the
// progress bar's line: while a relay lives, stdout goes through a pipe and each piece is written
// to the terminal with the bar taken off and drawn again around it. Does nothing elsewhere.
class AnswerRelay {
  public:
    AnswerRelay(std::function<void()> clearBar, std::function<void()> redrawBar);
    ~AnswerRelay();

    // Writes what is still in the pipe and gives stdout back to the terminal.
    void finish();

  private:
    void relay();

    std::function<void()> clearBar_;
    std::function<void()> redrawBar_;
    int pipe_[2] = {-1, -1};
    int terminalOut_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace snapvane::cli
