#include "dev_service.h"

#include "demo_account.h"
#include "route_support.h"
#include "routes.h"
#include "secure_random.h"
#include "service_state.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>

namespace snapvane::devservice {

namespace fs = std::filesystem;

namespace {

// Bodies beyond this are not even read; up to it an oversized upload is read and refused.
constexpr std::size_t payloadCeiling = 256u * 1024 * 1024;

} // namespace

DevService::DevService(ServiceOptions options) : options_(std::move(options)) {
    // A folder we make is ours alone: it holds password hashes and the admin secret.
    if (fs::create_directories(options_.dataDir))
        fs::permissions(options_.dataDir, fs::perms::owner_all, fs::perm_options::replace);
    tls_ = TlsMaterial::ensure(options_.tlsDir);
    state_ = std::make_unique<ServiceState>(options_.dataDir, options_.answerStyle);
    seedDemoAccount(state_->store, options_.demoPassword);
    writeAdminSecret();
    server_ = std::make_unique<httplib::SSLServer>(tls_.serverCertFile.c_str(),
                                                   tls_.serverKeyFile.c_str());
    if (!server_->is_valid())
        throw std::runtime_error("the TLS server could not load its certificate");
    configureServer();
}

DevService::~DevService() {
    const std::lock_guard lock(stopMutex_);
}

int DevService::bind() {
    int port = options_.port;
    if (port == 0)
        port = server_->bind_to_any_port("127.0.0.1");
    else if (!server_->bind_to_port("127.0.0.1", port))
        port = -1;
    state_->port = port;
    if (port > 0)
        connections_.watch(server_->ssl_context(), port);
    return port;
}

bool DevService::run() {
    return server_->listen_after_bind();
}

void DevService::stop() {
    const std::lock_guard lock(stopMutex_);
    stopping_ = true;
    server_->stop();
    connections_.closeIdle();
}

std::string DevService::apiBaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(state_->port.load()) + "/api/";
}

std::string DevService::webBaseUrl() const {
    return state_->webBaseUrl();
}

void DevService::writeAdminSecret() {
    state_->adminSecret = SecureRandom::hex(32);
    const fs::path file = adminSecretFile();
    const fs::path temp = file.string() + ".tmp";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write " + file.string());
    ::fchmod(fd, 0600);
    const std::string line = state_->adminSecret + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!written || ::rename(temp.c_str(), file.c_str()) != 0)
        throw std::runtime_error("cannot write " + file.string());
}

void DevService::configureServer() {
    auto& s = *server_;
    s.set_payload_max_length(payloadCeiling);
    // One worker per open connection: idle keep-alive connections hold theirs for a while, so
    // leave room for tests and benchmarks that open many at once.
    s.new_task_queue = [] { return new httplib::ThreadPool(32); };
    s.set_read_timeout(60);
    // Small answers must not wait for delayed acknowledgements.
    s.set_tcp_nodelay(true);
    s.set_keep_alive_max_count(1000);
    // The library also bounds the reading of one request by this: large uploads from busy
    // clients need far more than its default of 5 s.
    s.set_keep_alive_timeout(120);
    s.set_write_timeout(60);

    // Without SO_REUSEPORT (the library's default sets it): a second service on a busy port must
    // fail instead of sharing the port with the first.
    s.set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        handlerRan = false;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            std::string what = "internal error";
            try {
                if (error)
                    std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            std::cerr << "snapvane-devservice: " << what << std::endl;
            res.status = 500;
            res.set_content(uploadAnswer(false, "The service failed: " + what, 0).dump(), textType);
        });
    s.set_post_routing_handler([this](const httplib::Request&, httplib::Response& res) {
        if (!stopping_)
            return;
        res.headers.erase("Keep-Alive");
        res.set_header("Connection", "close");
    });
    s.set_logger([this](const httplib::Request& req, const httplib::Response&) {
        if (req.ssl)
            connections_.answered(SSL_get_fd(req.ssl));
    });
    s.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (handlerRan || !res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            std::string message = "HTTP " + std::to_string(res.status);
            if (res.status == 413)
                message = "The request body is larger than the service accepts.";
            else if (res.status == 404)
                message = "Unknown address.";
            res.set_content(uploadAnswer(false, message, 0).dump(), textType);
            return httplib::Server::HandlerResponse::Handled;
        }));

    registerApiRoutes(s, *state_);
    registerWebRoutes(s, *state_);
    registerAdminRoutes(s, *state_);
}

} // namespace snapvane::devservice
