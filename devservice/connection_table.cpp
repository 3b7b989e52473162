#include "connection_table.h"

#include <openssl/ssl.h>

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace snapvane::devservice {

namespace {

int tableIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

ConnectionTable* tableOf(const SSL* ssl) {
    return static_cast<ConnectionTable*>(
        SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), tableIndex()));
}

bool isOurConnection(int fd, int port) {
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return false;
    if (local.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) == port;
    if (local.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port) == port;
    return false;
}

} // namespace

void ConnectionTable::watch(SSL_CTX* context, int listeningPort) {
    port_ = listeningPort;
    SSL_CTX_set_ex_data(context, tableIndex(), this);
    SSL_CTX_set_info_callback(context, &ConnectionTable::onInfo);
    SSL_CTX_set_msg_callback(context, &ConnectionTable::onMessage);
}

void ConnectionTable::onInfo(const SSL* ssl, int where, int) {
    ConnectionTable* table = tableOf(ssl);
    if (!table)
        return;
    if (where & SSL_CB_HANDSHAKE_START)
        table->set(SSL_get_fd(ssl), Phase::handshake, true);
    else if (where & SSL_CB_HANDSHAKE_DONE)
        table->set(SSL_get_fd(ssl), Phase::idle, true);
}

void ConnectionTable::onMessage(int writing, int, int contentType, const void*, std::size_t,
                                SSL* ssl, void*) {
    // The first record read after the handshake is the start of a request: from then on the
    // connection is no longer idle, even before its headers are complete.
    if (writing || contentType != SSL3_RT_HEADER || !SSL_is_init_finished(ssl))
        return;
    if (ConnectionTable* table = tableOf(ssl))
        table->set(SSL_get_fd(ssl), Phase::request);
}

void ConnectionTable::set(int fd, Phase phase, bool onlyFromHandshake) {
    if (fd < 0)
        return;
    std::lock_guard lock(mutex_);
    auto [it, inserted] = phases_.try_emplace(fd, phase);
    if (inserted)
        return;
    // A fresh handshake on a reused number starts over; otherwise a request under way is not
    // made idle by handshake news (TLS 1.3 reports its tickets as handshakes too).
    if (phase == Phase::handshake || !onlyFromHandshake || it->second == Phase::handshake)
        it->second = phase;
}

void ConnectionTable::answered(int fd) {
    set(fd, Phase::idle);
}

int ConnectionTable::closeIdle() {
    std::lock_guard lock(mutex_);
    int closed = 0;
    for (auto& [fd, phase] : phases_) {
        if (phase != Phase::idle || !isOurConnection(fd, port_))
            continue;
        // Bytes that arrived but were not read yet are a request on its way: let it be answered.
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting > 0)
            continue;
        ::shutdown(fd, SHUT_RDWR);
        phase = Phase::handshake;
        ++closed;
    }
    return closed;
}

} // namespace snapvane::devservice
