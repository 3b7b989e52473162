/*
 * Keeps the start of an outage through failures in a row, until reached() clears it, and counts
 * each pause from the latest failure.
 */
#include "app/upload/link_state.h"

namespace snapvane::upload {

std::chrono::milliseconds LinkState::failed(const QDateTime& now) {
    if (!since_.isValid())
        since_ = now;
    const std::chrono::milliseconds pause = backoff_.nextPause();
    nextTry_ = now.addMSecs(pause.count());
    return pause;
}

void LinkState::reached() {
    backoff_.reset();
    since_ = QDateTime();
    nextTry_ = QDateTime();
}

} // namespace snapvane::upload
