#pragma once

#include <mutex>
#include <unordered_map>

#include <cstddef>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace snapvane::devservice {

// Which accepted TLS connections sit idle between two requests, so that a stopping service can
// close exactly those: a client then sees a connection that cannot be used before it sends
// anything on it, instead of one that goes away under a request it is still writing.
class ConnectionTable {
  public:
    // Hooks the table into every connection of the context. One table per context.
    void watch(SSL_CTX* context, int listeningPort);
    // An answer was written on the connection: it waits for the next request.
    void answered(int fd);
    // Ends every idle connection at once; connections in the middle of a request keep going.
    // Returns how many were ended.
    int closeIdle();

  private:
    enum class Phase { handshake, idle, request };
    static void onInfo(const SSL* ssl, int where, int ret);
    static void onMessage(int writing, int version, int contentType, const void* buf,
                          std::size_t len, SSL* ssl, void* arg);
    void set(int fd, Phase phase, bool onlyFromHandshake = false);

    std::mutex mutex_;
    // Keyed by socket: entries of closed sockets linger until the number is reused, which is
    // harmless because closeIdle() checks that a number still names one of our connections.
    std::unordered_map<int, Phase> phases_;
    int port_ = 0;
};

} // namespace snapvane::devservice
