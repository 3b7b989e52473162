#pragma once

#include <QByteArray>

// Collects what the code under test writes to the process's standard error while it lives, so
// that a test can check the diagnostic line a failure leaves.
class StderrCapture {
  public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Stops collecting (once) and returns everything written so far.
    QByteArray text();

  private:
    void restore();

    int savedFd_ = -1;
    int captureFd_ = -1;
    QByteArray text_;
};
