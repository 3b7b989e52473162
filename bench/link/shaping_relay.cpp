/*
 * Simulates a slow link on loopback by passing TCP bytes between clients and a local port, each
 * chunk held until a real link would have delivered it. One thread owns all connections: it reads
 * into bounded queues, gives each chunk a due time from the direction's rate and delay, and writes
 * it out once due. All connections share one sending clock per direction, so they compete for the
 * same bandwidth. Other threads only store a mode, a stop flag or cleared counters; the first two
 * are followed by a byte in a pipe that interrupts the thread's poll.
 */
#include "shaping_relay.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace snapvane::benchsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Small kernel buffers on the relay's sockets: the bytes a sender has written ahead of the link
// are then mostly the relay's own bounded queue, not megabytes of loopback buffers.
constexpr int socketBuffer = 32 * 1024;

// Prepares a connected socket for the relay's thread. Nagle's algorithm is off so that a chunk
// leaves when it is due instead of waiting for more data, and the socket is non-blocking because
// one stuck peer would otherwise stop every connection.
void tune(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &socketBuffer, sizeof socketBuffer);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &socketBuffer, sizeof socketBuffer);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The bytes of one read, with the time at which they reach the far end. written marks how far a
// partial write got, so the next attempt continues there.
struct Chunk {
    std::vector<char> bytes;
    std::size_t written = 0;
    Clock::time_point due;
};

// One way through a connection. queued is the number of bytes in queue not yet written and must
// follow each read and write, because it limits further reading. sourceEnded means the sender has
// finished; shutDown means that end has also been passed on.
struct Direction {
    int from = -1;
    int to = -1;
    std::deque<Chunk> queue;
    std::size_t queued = 0;
    bool sourceEnded = false;
    bool shutDown = false;
};

// Both directions use the same two sockets with the roles swapped, so closing the pair through up
// closes everything. broken is only a mark; the loop removes the connection at the end of its
// pass.
struct Connection {
    Direction up;   // client to service
    Direction down; // service to client
    Clock::time_point open;
    bool broken = false;
};

} // namespace

ShapingRelay::ShapingRelay(Link link, std::uint16_t targetPort)
    : link_(link), targetPort_(targetPort) {
    // A queue size of 0 means one round trip of data at the faster rate, plus 64 KiB. At 20 Mbit/s
    // and 30 ms each way that is 2,500,000 bytes/s * 0.06 s = 150,000, plus 65,536 = 215,536
    // bytes. The queue also holds bytes still travelling, so a much smaller one would keep the
    // link from reaching its rate.
    if (link_.queueBytes == 0)
        link_.queueBytes = std::size_t(std::max(link_.upBitsPerSecond, link_.downBitsPerSecond) /
                                       8 * 2 * link_.oneWayDelay.count() / 1e6) +
                           64 * 1024;
    listen(0);
    if (::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("relay: no pipe");
    ::fcntl(wake_[0], F_SETFL, ::fcntl(wake_[0], F_GETFL) | O_NONBLOCK);
    // Started last, because run() uses the listener, the pipe and the queue size from its first
    // round.
    thread_ = std::thread([this] { run(); });
}

// Opens the listener on loopback. The constructor passes 0 and the kernel picks a free port; run()
// passes port_ to come back on the same one, so clients keep their address.
void ShapingRelay::listen(std::uint16_t port) {
    // Close-on-exec throughout: an uploader the soak starts must not inherit the relay's sockets
    // (a listener kept open in a child still takes connects while the link is down).
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Set before listening, so that accepted sockets start with a small window.
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &socketBuffer, sizeof socketBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0)
        throw std::runtime_error(std::string("relay: cannot listen: ") + std::strerror(errno));
    // Asks which port was really bound, which is how a request for port 0 turns into a usable
    // number.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::fcntl(listener_, F_SETFL, ::fcntl(listener_, F_GETFL) | O_NONBLOCK);
}

void ShapingRelay::wake() {
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
}

void ShapingRelay::setMode(Mode mode) {
    // Stored before the wake-up, so that the thread finds the new mode when it starts its next
    // round.
    mode_ = mode;
    wake();
}

ShapingRelay::~ShapingRelay() {
    // The flag comes before the wake-up, and the join before the closes: until the thread has
    // ended it may still use these descriptors. The listener is -1 while the link is down.
    stopping_ = true;
    wake();
    thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void ShapingRelay::resetCounts() {
    // Set before firstUpNs_ becomes negative: the relay's thread takes a negative value as the
    // signal to subtract this time from the current one.
    resetAtNs_ =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
    firstUpNs_ = -1;
    upIdleNs_ = 0;
    connections_ = 0;
    bytesUp_ = 0;
    bytesDown_ = 0;
}

void ShapingRelay::run() {
    std::list<Connection> connections;
    // When each shared direction of the link has sent what it was given so far.
    Clock::time_point upFree = Clock::now();
    Clock::time_point downFree = upFree;
    const auto delay = std::chrono::duration_cast<Clock::duration>(link_.oneWayDelay);

    // Takes at most one chunk of up to 16 KiB and works out when it arrives. A full queue is not
    // read, so the kernel buffers fill and TCP slows the sender, as a busy link would. That check
    // also keeps the buffer from having size 0, whose read would look like the end of the stream.
    const auto readSome = [&](Connection& c, Direction& d, bool up) {
        if (d.sourceEnded || d.queued >= link_.queueBytes)
            return;
        std::vector<char> buffer(std::min<std::size_t>(16 * 1024, link_.queueBytes - d.queued));
        const ssize_t n = ::read(d.from, buffer.data(), buffer.size());
        if (n == 0) {
            d.sourceEnded = true;
            return;
        }
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR)
                c.broken = true;
            return;
        }
        buffer.resize(std::size_t(n));
        const Clock::time_point now = Clock::now();
        Clock::time_point& free = up ? upFree : downFree;
        Clock::time_point start = std::max(now, free);
        // The handshake's round trip comes before the first byte of a connection.
        if (up) {
            start = std::max(start, c.open);
            const std::int64_t nowNs =
                std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch())
                    .count();
            // The first chunk after a reset only sets the first-byte time. Later ones add the gap
            // since the uplink finished its previous work: free at 2.0 s and a read at 2.3 s add
            // 0.3 s.
            if (firstUpNs_ < 0)
                firstUpNs_ = nowNs - resetAtNs_;
            else if (now > free)
                upIdleNs_ +=
                    std::chrono::duration_cast<std::chrono::nanoseconds>(now - free).count();
        }
        const double rate = up ? link_.upBitsPerSecond : link_.downBitsPerSecond;
        // The line is busy until this chunk has been sent, and the next chunk of any connection in
        // this direction starts no earlier. 16,384 bytes at 20 Mbit/s take 6.55 ms; with a 30 ms
        // delay they are due 36.55 ms after start.
        free = start + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(double(n) * 8 / rate));
        d.queued += std::size_t(n);
        d.queue.push_back({std::move(buffer), 0, free + delay});
        (up ? bytesUp_ : bytesDown_) += n;
    };
    const auto writeDue = [&](Connection& c, Direction& d) {
        const Clock::time_point now = Clock::now();
        // Chunks of a direction fall due in the order they were queued, so the first one that is
        // not due ends the loop.
        while (!d.queue.empty() && d.queue.front().due <= now) {
            Chunk& chunk = d.queue.front();
            const ssize_t n = ::write(d.to, chunk.bytes.data() + chunk.written,
                                      chunk.bytes.size() - chunk.written);
            if (n < 0) {
                if (errno != EAGAIN && errno != EINTR)
                    c.broken = true;
                return;
            }
            chunk.written += std::size_t(n);
            d.queued -= std::size_t(n);
            // The receiver's buffer is full. The rest stays at the front and is tried again in a
            // later pass, which keeps the bytes in order.
            if (chunk.written < chunk.bytes.size())
                return;
            d.queue.pop_front();
        }
        // The sender's end is passed on only after its last byte, and only for this direction; the
        // other may still carry an answer.
        if (d.queue.empty() && d.sourceEnded && !d.shutDown) {
            ::shutdown(d.to, SHUT_WR);
            d.shutDown = true;
        }
    };

    const auto resetAll = [&] {
        // A reset, not a close: the client learns at once that its connection is gone.
        const linger abortive{1, 0};
        for (Connection& c : connections) {
            ::setsockopt(c.up.from, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            ::setsockopt(c.up.to, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            ::close(c.up.from);
            ::close(c.up.to);
            ++resets_;
        }
        connections.clear();
    };

    Mode current = Mode::forward;
    while (!stopping_) {
        // Read once per round, so that all decisions of the round agree even if setMode is called
        // meanwhile.
        const Mode wanted = mode_;
        if (wanted != current) {
            if (wanted == Mode::down) {
                resetAll();
                // Nothing listens: a new connection is refused, and those waiting to be accepted
                // are reset with the listener.
                ::close(listener_);
                listener_ = -1;
            } else if (current == Mode::down) {
                try {
                    listen(port_);
                } catch (const std::exception&) {
                    // The port is briefly someone else's: try again in the next round.
                    listener_ = -1;
                }
            }
            // If the port could not be reopened, current stays down and the switch is tried again;
            // the shorter wait below makes that happen after 50 ms.
            if (listener_ >= 0 || wanted == Mode::down)
                current = wanted;
        }
        const bool forwarding = current == Mode::forward;

        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
        if (forwarding)
            fds.push_back({listener_, POLLIN, 0});
        Clock::time_point next = Clock::now() + std::chrono::seconds(1);
        if (current != wanted)
            next = Clock::now() + std::chrono::milliseconds(50);
        // Stalled or down, no socket is watched at all: a stalled peer's hang-up must not spin
        // the loop, it is seen when the link comes back.
        for (Connection& c : connections) {
            if (!forwarding)
                break;
            for (Direction* d : {&c.up, &c.down}) {
                short events = 0;
                // A full queue or an ended source is not watched for input: readSome would take
                // nothing, and waiting data would make the poll return at once.
                if (!d->sourceEnded && d->queued < link_.queueBytes)
                    events |= POLLIN;
                fds.push_back({d->from, events, 0});
                if (!d->queue.empty()) {
                    // A due chunk waits for room in the receiver's socket; one not yet due only
                    // shortens the sleep to its arrival time.
                    if (d->queue.front().due <= Clock::now())
                        fds.push_back({d->to, POLLOUT, 0});
                    else
                        next = std::min(next, d->queue.front().due);
                }
            }
        }
        // The due time may have passed since it was compared, and ppoll rejects a negative
        // timeout.
        const auto wait = std::max<Clock::duration>(Clock::duration::zero(), next - Clock::now());
        timespec timeout{};
        timeout.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
        timeout.tv_nsec = (wait - std::chrono::seconds(timeout.tv_sec)).count();
        ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
        if (stopping_)
            break;
        char drained[64];
        // Empties the pipe, so that several wake-ups cost one round. Its read end is non-blocking,
        // which ends the loop.
        while (::read(wake_[0], drained, sizeof drained) > 0) {
        }
        if (!forwarding)
            continue;

        while (true) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                break;
            const int service = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(targetPort_);
            ::setsockopt(service, SOL_SOCKET, SO_RCVBUF, &socketBuffer, sizeof socketBuffer);
            // The service socket is still blocking here, so connect finishes or fails before
            // returning. Made non-blocking first, it could report a connection in progress, which
            // this test would take as a failure.
            if (::connect(service, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                ::close(service);
                continue;
            }
            tune(client);
            tune(service);
            Connection& c = connections.emplace_back();
            c.up.from = client;
            c.up.to = service;
            c.down.from = service;
            c.down.to = client;
            // A loopback accept takes no noticeable time, so the handshake's round trip is added
            // here: with 30 ms each way, the first upload bytes start 60 ms from now.
            c.open = Clock::now() + 2 * delay;
            ++connections_;
        }
        // Every connection is tried without looking at the poll results; a socket with nothing to
        // do just returns EAGAIN.
        for (Connection& c : connections) {
            readSome(c, c.up, true);
            readSome(c, c.down, false);
            writeDue(c, c.up);
            writeDue(c, c.down);
        }
        for (auto it = connections.begin(); it != connections.end();) {
            // Finished only when both ends have been passed on, so a client that stops sending
            // early still gets its whole answer.
            const bool done = it->up.shutDown && it->down.shutDown && it->up.queue.empty() &&
                              it->down.queue.empty();
            if (it->broken || done) {
                if (it->broken) {
                    // A reset on one side is a reset on the other.
                    const linger abortive{1, 0};
                    ::setsockopt(it->up.from, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
                    ::setsockopt(it->up.to, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
                }
                ::close(it->up.from);
                ::close(it->up.to);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    // On stopping, open connections are closed at once and bytes still queued are dropped.
    for (Connection& c : connections) {
        ::close(c.up.from);
        ::close(c.up.to);
    }
}

} // namespace snapvane::benchsupport
