#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace snapvane::cli {

// Ctrl-C and SIGTERM for a long command: the first one reaches the event loop as interrupted(),
// a second one leaves the process at once with exit code 130 (for a request stuck on the wire).
// The signal handler itself only writes a byte to a pipe. One per process.
class InterruptHandler : public QObject {
    Q_OBJECT
  public:
    // 128 + SIGINT, as shells report a program stopped by Ctrl-C.
    static constexpr int exitCancelled = 130;

    explicit InterruptHandler(QObject* parent = nullptr);
    ~InterruptHandler() override;

    // False when the handlers could not be installed; the command then runs without them.
    bool installed() const { return installed_; }
    // The next interrupt counts as the first again (a new stage of the command began).
    void rearm();
    // Ctrl-C ends the process again as by default; SIGTERM too unless `keepTerminate`.
    void restoreDefaults(bool keepTerminate = false);

  signals:
    void interrupted();

  private:
    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
};

} // namespace snapvane::cli
