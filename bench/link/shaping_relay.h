#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace snapvane::benchsupport {

// A TCP relay on 127.0.0.1 that behaves like a venue's link between a client and a local
// service: one uplink and one downlink shared by all connections, each with its rate and a
// one-way delay on every byte, a round trip before a new connection carries anything (the TCP
// handshake), and a bounded queue per direction, so that a sender gets ahead of the link by that
// much and no more. Runs on a thread of its own.
//
// Its mode can change while it runs, as a venue's Wi-Fi does: `down` resets every open
// connection and refuses new ones (nothing listens), `stall` is a black hole that forwards no
// byte in either direction and answers no new connection until the link comes back, when what was
// queued on the way goes on.
class ShapingRelay {
  public:
    enum class Mode { forward, down, stall };

    struct Link {
        double upBitsPerSecond = 20e6;
        double downBitsPerSecond = 20e6;
        std::chrono::microseconds oneWayDelay{30'000};
        // Queued bytes per direction and connection beyond which the relay stops reading; with
        // the small socket buffers it sets, what a sender can have written ahead of the link.
        std::size_t queueBytes = 0; // 0: one bandwidth-delay product plus 64 KiB
    };

    ShapingRelay(Link link, std::uint16_t targetPort);
    ~ShapingRelay();
    ShapingRelay(const ShapingRelay&) = delete;
    ShapingRelay& operator=(const ShapingRelay&) = delete;

    // From any thread; takes effect within a poll round.
    void setMode(Mode mode);
    Mode mode() const { return mode_; }
    // Connections reset by going down, since the start.
    int resets() const { return resets_; }

    std::uint16_t port() const { return port_; }
    int connections() const { return connections_; }
    std::int64_t bytesUp() const { return bytesUp_; }
    std::int64_t bytesDown() const { return bytesDown_; }
    // Since resetCounts(): when the first byte reached the uplink, and how long the uplink stood
    // idle between its first and its last byte (the sender had nothing ready).
    double firstUpByteSeconds() const { return firstUpNs_ / 1e9; }
    double upIdleSeconds() const { return upIdleNs_ / 1e9; }
    void resetCounts();

  private:
    void run();
    void listen(std::uint16_t port);
    void wake();

    Link link_;
    std::uint16_t targetPort_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<std::int64_t> bytesUp_{0};
    std::atomic<std::int64_t> bytesDown_{0};
    std::atomic<std::int64_t> resetAtNs_{0};
    std::atomic<std::int64_t> firstUpNs_{-1};
    std::atomic<std::int64_t> upIdleNs_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<Mode> mode_{Mode::forward};
    std::atomic<int> resets_{0};
    std::thread thread_;
};

} // namespace snapvane::benchsupport
