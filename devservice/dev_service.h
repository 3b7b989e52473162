#pragma once

#include "connection_table.h"
#include "service_options.h"
#include "tls_material.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class SSLServer;
} // namespace httplib

namespace snapvane::devservice {

struct ServiceState;

// The local photo service: the three API endpoints under /api/, the event page under /web/ and
// the admin API for tests under /__admin/, over HTTPS on 127.0.0.1.
class DevService {
  public:
    explicit DevService(ServiceOptions options);
    ~DevService();

    // Binds 127.0.0.1 and returns the port, or -1 when binding failed.
    int bind();
    // Serves until stop() is called.
    bool run();
    // Stops accepting and ends idle kept-alive connections at once; requests already under way
    // are answered with "Connection: close", so no client sends another on a doomed connection.
    void stop();

    const TlsMaterial& tls() const { return tls_; }
    std::filesystem::path adminSecretFile() const { return options_.dataDir / "admin-secret"; }
    std::string apiBaseUrl() const;
    std::string webBaseUrl() const;

  private:
    void writeAdminSecret();
    void configureServer();

    ServiceOptions options_;
    TlsMaterial tls_;
    std::unique_ptr<ServiceState> state_;
    ConnectionTable connections_;
    std::atomic<bool> stopping_{false};
    // stop() runs on a signal thread and goes on after run() has returned on the main thread:
    // the destructor waits for it.
    std::mutex stopMutex_;
    // After the state: the server's handlers use it, so the server has to go first.
    std::unique_ptr<httplib::SSLServer> server_;
};

} // namespace snapvane::devservice
