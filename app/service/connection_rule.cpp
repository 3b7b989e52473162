#include "app/service/connection_rule.h"

namespace snapvane::service {

ConnectionRule::Clock::duration ConnectionRule::settleLeft(Clock::time_point now) const {
    // Only the kept-alive connection can meet a close that is still on its way.
    if (routeForBody(now, false) != Route::keptAlive)
        return Clock::duration::zero();
    const auto settled = lastBusy_ + timing_.settleAfterAnswer;
    return settled > now ? settled - now : Clock::duration::zero();
}

ConnectionRule::Route ConnectionRule::routeForBody(Clock::time_point now, bool redirectHop) const {
    if (redirectHop || inFlight_ > 0)
        return Route::own;
    if (manyConnections_ || stale(now))
        return Route::fresh;
    return Route::keptAlive;
}

void ConnectionRule::started(Clock::time_point now) {
    manyConnections_ = manyConnections_ || inFlight_ > 0;
    ++inFlight_;
    lastBusy_ = now;
}

void ConnectionRule::finished(Clock::time_point now) {
    --inFlight_;
    lastBusy_ = now;
}

} // namespace snapvane::service
