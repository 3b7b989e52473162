#pragma once

#include "app/upload/retry_backoff.h"

#include <QDateTime>

#include <chrono>

namespace snapvane::upload {

// Whether the service can be reached, as the last try found it: since when it cannot, when the
// next try is due, and the growing pause before it. A run's photo waiting for the link and Keep
// watching's retries both keep one, so the screen and the terminal tell them alike.
class LinkState {
  public:
    explicit LinkState(RetryBackoff backoff = RetryBackoff()) : backoff_(backoff) {}

    void setBackoff(RetryBackoff backoff) { backoff_ = backoff; }

    // A try did not reach the service at `now`: the pause before the next one, which grows
    // with each failure in a row.
    std::chrono::milliseconds failed(const QDateTime& now);
    // The next try is under way: still down, no try due.
    void retrying() { nextTry_ = QDateTime(); }
    // The service answered: up again, and the next failure waits the first pause.
    void reached();

    bool down() const { return since_.isValid(); }
    QDateTime since() const { return since_; }
    // Invalid while a try is under way or the link is up.
    QDateTime nextTry() const { return nextTry_; }

    friend bool operator==(const LinkState& a, const LinkState& b) {
        return a.since_ == b.since_ && a.nextTry_ == b.nextTry_;
    }

  private:
    RetryBackoff backoff_;
    QDateTime since_;
    QDateTime nextTry_;
};

} // namespace snapvane::upload
