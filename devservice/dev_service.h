#pragma once

#include "fault_plan.h"
#include "photo_store.h"
#include "request_log.h"
#include "service_options.h"
#include "tls_material.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <string>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

namespace snapvane::devservice {

// The local photo service: the three API endpoints under /api/, the event page under /web/ and
// the admin API for tests under /__admin/, over HTTPS on 127.0.0.1.
class DevService {
  public:
    static constexpr std::size_t uploadLimit = 64u * 1024 * 1024;

    explicit DevService(ServiceOptions options);
    ~DevService();

    // Binds 127.0.0.1 and returns the port, or -1 when binding failed.
    int bind();
    // Serves until stop() is called.
    bool run();
    void stop();

    const TlsMaterial& tls() const { return tls_; }
    std::filesystem::path adminSecretFile() const { return options_.dataDir / "admin-secret"; }
    std::string apiBaseUrl() const;
    std::string webBaseUrl() const;

  private:
    void seedDemo();
    void writeAdminSecret();
    void routes();

    void handleApi(const httplib::Request& req, httplib::Response& res, const std::string& body,
                   std::size_t bodySize);
    void answerApi(const httplib::Request& req, httplib::Response& res, const std::string& path,
                   const std::string& body, std::size_t bodySize);
    static void endConnectionAfterAnswer(httplib::Response& res, int delayMs);
    void login(const httplib::Request& req, httplib::Response& res, const std::string& body);
    void events(const httplib::Request& req, httplib::Response& res);
    void upload(const httplib::Request& req, httplib::Response& res, const std::string& body,
                std::size_t bodySize);
    void redirectHop(const httplib::Request& req, httplib::Response& res, const std::string& rest);
    bool applyFault(const FaultRule& rule, const httplib::Request& req, httplib::Response& res,
                    const std::string& relativePath, const std::string& body, std::size_t bodySize);
    static void cutConnection(const httplib::Request& req, httplib::Response& res);

    bool adminAllowed(const httplib::Request& req, httplib::Response& res);
    nlohmann::ordered_json eventJson(const EventRecord& event) const;
    void sendRecord(httplib::Response& res, int status, const nlohmann::ordered_json& record);
    std::optional<std::int64_t> tokenOwner(const httplib::Request& req);

    ServiceOptions options_;
    TlsMaterial tls_;
    std::unique_ptr<PhotoStore> store_;
    std::unique_ptr<httplib::SSLServer> server_;
    FaultPlan faults_;
    RequestLog log_;
    std::string adminSecret_;
    std::atomic<int> port_{0};
    std::atomic<int> answerStyle_;
    std::atomic<unsigned> answerCounter_{0};
};

} // namespace snapvane::devservice
