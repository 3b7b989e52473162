/*
 * Picks a route for requests with a body from what started(), finished(), cleared() and
 * keptAliveLost() have recorded. A caller waits for settleLeft(), then asks routeForBody(), whose
 * tests run from the strongest objection to none.
 */
#include "app/service/connection_rule.h"

namespace snapvane::service {

ConnectionRule::Clock::duration ConnectionRule::settleLeft(Clock::time_point now) const {
    // Only the kept-alive connection can meet a close that is still on its way.
    if (routeForBody(now, false) != Route::keptAlive)
        return Clock::duration::zero();
    const auto settled = lastBusy_ + timing_.settleAfterAnswer;
    // With a settling time of 3 ms and an answer at 100 ms, asking at 101 ms gives 2 ms, and from
    // 103 ms on zero.
    return settled > now ? settled - now : Clock::duration::zero();
}

ConnectionRule::Route ConnectionRule::routeForBody(Clock::time_point now, bool redirectHop) const {
    if (redirectHop || inFlight_ > 0)
        return Route::own;
    if (manyConnections_)
        return Route::clearFirst;
    if (!connectionKept_)
        return Route::fresh;
    if (stale(now) || !keepAlive(now))
        return Route::clearFirst;
    return Route::keptAlive;
}

bool ConnectionRule::keepAlive(Clock::time_point now) const {
    return !lostAt_ || now - *lostAt_ >= timing_.distrustFor;
}

bool ConnectionRule::expectsKeptAlive(Clock::time_point now) const {
    return inFlight_ == 0 && !manyConnections_ && connectionKept_ && !stale(now);
}

void ConnectionRule::started(Clock::time_point now) {
    // Must precede the increment, or a lone request would count as many.
    manyConnections_ = manyConnections_ || inFlight_ > 0;
    ++inFlight_;
    lastBusy_ = now;
}

void ConnectionRule::finished(Clock::time_point now, bool connectionKept) {
    --inFlight_;
    lastBusy_ = now;
    connectionKept_ = connectionKept;
}

} // namespace snapvane::service
