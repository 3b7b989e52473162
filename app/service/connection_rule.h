#pragma once

#include <chrono>
#include <optional>

namespace snapvane::service {

// Which connection a request with a body goes out on. Qt sends a request again when its
// connection closes under it, so a POST may share a kept-alive connection only while the service
// can be trusted to keep that connection open. Times are passed in, so that the rule has no clock
// of its own.
class ConnectionRule {
  public:
    using Clock = std::chrono::steady_clock;

    struct Timing {
        // A kept-alive connection carries a request with a body only when it was busy this
        // recently: well under the idle time-outs of common servers (5 s and up), so that a server
        // does not close it for idleness just as the request goes out.
        std::chrono::milliseconds freshFor{2'000};
        // ... and not sooner than this after its last answer: a service that closes the
        // connection right after an answer has then been heard closing it.
        std::chrono::milliseconds settleAfterAnswer{3};
        // A service seen closing a kept-alive connection of its own accord, without saying so in
        // its answer, will do it again: for this long, requests ask it to close their connections
        // after answering, so that none is left to meet such a close on its way.
        std::chrono::milliseconds distrustFor{30'000};
    };

    enum class Route {
        keptAlive,  // the shared client's open connection
        fresh,      // the shared client, which has no connection open and opens one
        clearFirst, // the shared client, after its idle connections were closed
        own,        // a client of its own, dropped after the answer
    };

    explicit ConnectionRule(Timing timing) : timing_(timing) {}

    // How long a request with a body should wait at `now` before it asks for its route.
    Clock::duration settleLeft(Clock::time_point now) const;
    // `redirectHop`: the request follows a redirect, whose answer may have closed its connection.
    Route routeForBody(Clock::time_point now, bool redirectHop) const;
    // Whether a request going out at `now` may ask the service to keep its connection open.
    bool keepAlive(Clock::time_point now) const;
    // Whether a request on the shared client at `now` should find a connection open: when it
    // has to open one instead, the service closed the kept-alive one (see keptAliveLost).
    bool expectsKeptAlive(Clock::time_point now) const;

    // What happened on the shared client.
    void started(Clock::time_point now);
    // `connectionKept`: answered, and the answer did not say it closes the connection.
    void finished(Clock::time_point now, bool connectionKept);
    void cleared() {
        manyConnections_ = false;
        connectionKept_ = false;
    }
    // The service closed a kept-alive connection before or under a request on it.
    void keptAliveLost(Clock::time_point now) { lostAt_ = now; }

  private:
    bool stale(Clock::time_point now) const { return now - lastBusy_ > timing_.freshFor; }

    Timing timing_;
    int inFlight_ = 0;
    // More than one request at once may have opened more than one connection, of unknown age.
    bool manyConnections_ = false;
    // The last request on the shared client left its connection open.
    bool connectionKept_ = false;
    Clock::time_point lastBusy_{};
    std::optional<Clock::time_point> lostAt_;
};

} // namespace snapvane::service
