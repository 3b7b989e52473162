#include "dev_service.h"

#include "base64.h"
#include "demo_photo.h"
#include "event_page.h"
#include "password_hash.h"
#include "secure_random.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace snapvane::devservice {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

// Set when one of our handlers ran for the current request; the error handler then leaves the
// answer alone (an injected fault may want an empty body with an error status).
thread_local bool handlerRan = false;

constexpr const char* textType = "text/plain; charset=utf-8";
constexpr const char* jsonType = "application/json; charset=utf-8";
constexpr const char* eventRoute = "#/etkinlik/etkinlikekleguncelle;id=";
// Bodies beyond this are not even read; up to it an oversized upload is read and refused.
constexpr std::size_t payloadCeiling = 256u * 1024 * 1024;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string percentEncode(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::string utcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(millis));
    return buf;
}

std::string queryOf(const httplib::Request& req) {
    const auto q = req.target.find('?');
    return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

void sendJson(httplib::Response& res, int status, const nlohmann::json& value) {
    res.status = status;
    res.set_content(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), jsonType);
}

// Lets tests count how often the very same request body arrived.
std::string bodyDigest(const std::string& body) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest);
    return SecureRandom::toHex(std::string(reinterpret_cast<char*>(digest), sizeof digest));
}

ojson uploadAnswer(bool ok, const std::string& message, std::int64_t recordNumber) {
    ojson answer;
    answer["BasariDurumu"] = ok;
    answer["Mesaj"] = message;
    answer["KayitNo"] = recordNumber;
    return answer;
}

} // namespace

DevService::DevService(ServiceOptions options)
    : options_(std::move(options)), answerStyle_(static_cast<int>(options_.answerStyle)) {
    // A folder we make is ours alone: it holds password hashes and the admin secret.
    if (fs::create_directories(options_.dataDir))
        fs::permissions(options_.dataDir, fs::perms::owner_all, fs::perm_options::replace);
    tls_ = TlsMaterial::ensure(options_.tlsDir);
    store_ = std::make_unique<PhotoStore>(options_.dataDir);
    seedDemo();
    writeAdminSecret();
    server_ = std::make_unique<httplib::SSLServer>(tls_.serverCertFile.c_str(),
                                                   tls_.serverKeyFile.c_str());
    if (!server_->is_valid())
        throw std::runtime_error("the TLS server could not load its certificate");
    routes();
}

DevService::~DevService() = default;

int DevService::bind() {
    int port = options_.port;
    if (port == 0)
        port = server_->bind_to_any_port("127.0.0.1");
    else if (!server_->bind_to_port("127.0.0.1", port))
        port = -1;
    port_ = port;
    return port;
}

bool DevService::run() {
    return server_->listen_after_bind();
}

void DevService::stop() {
    server_->stop();
}

std::string DevService::apiBaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(port_.load()) + "/api/";
}

std::string DevService::webBaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(port_.load()) + "/web/";
}

void DevService::seedDemo() {
    const std::string email = ServiceOptions::demoUser;
    if (auto user = store_->userByEmail(email)) {
        // The password flag wins over whatever an earlier start stored.
        if (!PasswordHash::verify(options_.demoPassword, user->passwordHash))
            store_->setPasswordHash(user->id, PasswordHash::make(options_.demoPassword));
        return;
    }
    const std::int64_t owner =
        store_->createUser(email, PasswordHash::make(options_.demoPassword), "Deniz", "Yılmaz");

    struct Demo {
        const char* title;
        const char* folder;
        double credit;
        int photos;
    };
    const Demo demos[] = {
        {"Öğretmenler Günü Şenliği – İzmir Çiğli Ortaokulu", "ogretmenler-gunu-2026", 25.0, 3},
        {"Annual Regional Conference of Independent Event Photographers: Closing Night Gala "
         "with Awards Ceremony, Live Music and Open-Air Dinner at the Old Harbour Warehouse",
         "photographers-gala-2026", 150.5, 2},
        {"Spring Team Day 2026", "spring-team-day-2026", 0.0, 0},
    };
    int variant = 0;
    for (const Demo& demo : demos) {
        EventRecord event;
        event.ownerId = owner;
        event.title = demo.title;
        event.startsAt = "2026-06-14T18:30:00";
        event.endsAt = "2026-06-14T23:00:00+03:00";
        event.folder = demo.folder;
        event.credit = demo.credit;
        event.status = 4;
        const std::int64_t id = store_->createEvent(event);
        for (int i = 0; i < demo.photos; ++i, ++variant)
            store_->addPhoto(id, "demo-" + std::to_string(i + 1) + ".jpg",
                             DemoPhoto::make(480, 320, variant));
    }
}

void DevService::writeAdminSecret() {
    adminSecret_ = SecureRandom::hex(32);
    const fs::path file = adminSecretFile();
    const fs::path temp = file.string() + ".tmp";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write " + file.string());
    ::fchmod(fd, 0600);
    const std::string line = adminSecret_ + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!written || ::rename(temp.c_str(), file.c_str()) != 0)
        throw std::runtime_error("cannot write " + file.string());
}

void DevService::routes() {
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

    // API: one entry point, so that faults and the request log see every request.
    s.Post("/api/(.*)", [this](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
        std::string body;
        std::size_t total = 0;
        if (const auto declared = req.get_header_value<uint64_t>("Content-Length"); declared > 0)
            body.reserve(std::min<std::size_t>(declared, uploadLimit + 1));
        const bool whole = reader([&](const char* data, std::size_t length) {
            total += length;
            if (body.size() < uploadLimit + 1)
                body.append(data, std::min(length, uploadLimit + 1 - body.size()));
            return true;
        });
        // A peer that went away before its body was complete made no request: it is neither
        // logged nor acted on, as no real service would act on half a request.
        if (!whole) {
            handlerRan = true;
            return;
        }
        handleApi(req, res, body, total);
    });
    const auto plain = [this](const httplib::Request& req, httplib::Response& res) {
        handleApi(req, res, req.body, req.body.size());
    };
    s.Get("/api/(.*)", plain);
    s.Put("/api/(.*)", plain);
    s.Patch("/api/(.*)", plain);
    s.Delete("/api/(.*)", plain);

    // Web front end.
    s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/web/"); });
    s.Get("/web",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/web/"); });
    s.Get("/web/", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(EventPage::html(), "text/html; charset=utf-8");
    });
    s.Get(R"(/web/data/event/(\d{1,18}))",
          [this](const httplib::Request& req, httplib::Response& res) {
              const auto event = store_->event(std::stoll(req.matches[1].str()));
              if (!event) {
                  sendJson(res, 404, {{"Mesaj", "There is no such event."}});
                  return;
              }
              nlohmann::json photos = nlohmann::json::array();
              for (const auto& photo : store_->photosOf(event->id))
                  photos.push_back({{"KayitNo", photo.id},
                                    {"DosyaAdi", photo.originalName},
                                    {"url", "photo/" + std::to_string(photo.id)}});
              res.set_header("Cache-Control", "no-store");
              sendJson(res, 200,
                       {{"EtkinlikId", event->id},
                        {"EtkinlikBaslik", event->title},
                        {"YuklenenResimSayisi", event->photoCount},
                        {"photos", photos}});
          });
    s.Get(R"(/web/photo/(\d{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
        const auto photo = store_->photo(std::stoll(req.matches[1].str()));
        std::ifstream in;
        if (photo)
            in.open(photo->path, std::ios::binary);
        if (!in) {
            res.status = 404;
            return;
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        res.set_content(bytes.str(), "image/jpeg");
    });

    // Admin API for tests.
    s.Post("/__admin/faults", [this](const httplib::Request& req, httplib::Response& res) {
        if (!adminAllowed(req, res))
            return;
        try {
            faults_.replace(FaultPlan::parse(nlohmann::json::parse(req.body)));
            sendJson(res, 200, {{"ok", true}});
        } catch (const std::exception& e) {
            sendJson(res, 400, {{"ok", false}, {"error", e.what()}});
        }
    });
    s.Delete("/__admin/faults", [this](const httplib::Request& req, httplib::Response& res) {
        if (!adminAllowed(req, res))
            return;
        faults_.clear();
        sendJson(res, 200, {{"ok", true}});
    });
    s.Get("/__admin/requests", [this](const httplib::Request& req, httplib::Response& res) {
        if (adminAllowed(req, res))
            sendJson(res, 200, log_.all());
    });
    s.Delete("/__admin/requests", [this](const httplib::Request& req, httplib::Response& res) {
        if (!adminAllowed(req, res))
            return;
        log_.clear();
        sendJson(res, 200, {{"ok", true}});
    });
    s.Put("/__admin/answer-style", [this](const httplib::Request& req, httplib::Response& res) {
        if (!adminAllowed(req, res))
            return;
        AnswerStyle style;
        try {
            const auto doc = nlohmann::json::parse(req.body);
            if (!doc.is_object() || !doc.value("style", std::string()).size() ||
                !parseAnswerStyle(doc["style"].get<std::string>(), style))
                throw std::invalid_argument("expected {\"style\":\"alternate|text|jsonstring\"}");
        } catch (const std::exception& e) {
            sendJson(res, 400, {{"ok", false}, {"error", e.what()}});
            return;
        }
        answerStyle_ = static_cast<int>(style);
        sendJson(res, 200, {{"ok", true}});
    });
    s.Get(R"(/__admin/events/(\d{1,18}))",
          [this](const httplib::Request& req, httplib::Response& res) {
              if (!adminAllowed(req, res))
                  return;
              const auto event = store_->event(std::stoll(req.matches[1].str()));
              if (!event) {
                  sendJson(res, 404, {{"ok", false}, {"error", "no such event"}});
                  return;
              }
              nlohmann::json photos = nlohmann::json::array();
              for (const auto& photo : store_->photosOf(event->id)) {
                  std::error_code ec;
                  const auto onDisk = fs::file_size(photo.path, ec);
                  photos.push_back({{"KayitNo", photo.id},
                                    {"DosyaAdi", photo.originalName},
                                    {"file", photo.path.string()},
                                    {"size", photo.size},
                                    {"sizeOnDisk", ec ? -1 : static_cast<std::int64_t>(onDisk)}});
              }
              sendJson(res, 200,
                       {{"EtkinlikId", event->id},
                        {"EtkinlikSahibiId", event->ownerId},
                        {"EtkinlikBaslik", event->title},
                        {"EtkinlikDizini", event->folder},
                        {"YuklenenResimSayisi", event->photoCount},
                        {"photos", photos}});
          });
    s.Post("/__admin/users", [this](const httplib::Request& req, httplib::Response& res) {
        if (!adminAllowed(req, res))
            return;
        try {
            const auto doc = nlohmann::json::parse(req.body);
            const std::string email = doc.at("eposta").get<std::string>();
            const std::string password = doc.at("sifre").get<std::string>();
            if (email.empty() || store_->userByEmail(email))
                throw std::invalid_argument("the e-mail address is empty or taken");
            const auto id = store_->createUser(email, PasswordHash::make(password),
                                               doc.value("adi", std::string("Test")),
                                               doc.value("soyadi", std::string("User")));
            nlohmann::json eventIds = nlohmann::json::array();
            for (const auto& item : doc.value("events", nlohmann::json::array())) {
                EventRecord event;
                event.ownerId = id;
                event.title = item.at("EtkinlikBaslik").get<std::string>();
                event.status = item.value("EtkinlikDurumId", std::int64_t{4});
                event.credit = item.value("Kredi", 10.0);
                event.startsAt = "2026-09-01T10:00:00Z";
                event.endsAt = "2026-09-01T18:00:00Z";
                event.folder = "etkinlik-" + SecureRandom::hex(4);
                eventIds.push_back(store_->createEvent(event));
            }
            sendJson(res, 200, {{"ok", true}, {"KullaniciId", id}, {"EtkinlikIdleri", eventIds}});
        } catch (const std::exception& e) {
            sendJson(res, 400, {{"ok", false}, {"error", e.what()}});
        }
    });
}

bool DevService::adminAllowed(const httplib::Request& req, httplib::Response& res) {
    const std::string given = req.get_header_value("X-Admin-Secret");
    const bool loopback = req.remote_addr == "127.0.0.1";
    const bool match = given.size() == adminSecret_.size() &&
                       CRYPTO_memcmp(given.data(), adminSecret_.data(), given.size()) == 0;
    if (loopback && match)
        return true;
    sendJson(res, 403, {{"ok", false}, {"error", "admin calls need X-Admin-Secret"}});
    return false;
}

void DevService::handleApi(const httplib::Request& req, httplib::Response& res,
                           const std::string& body, std::size_t bodySize) {
    handlerRan = true;
    const std::string path = req.matches[1].str();
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : req.headers) {
        // The server library files the peer's addresses among the headers; they were not sent.
        const std::string key = lower(name);
        if (key == "remote_addr" || key == "remote_port" || key == "local_addr" ||
            key == "local_port")
            continue;
        auto& slot = headers[key];
        slot = slot.is_string() ? slot.get<std::string>() + ", " + value : value;
    }
    log_.add({{"method", req.method},
              {"path", path},
              {"query", queryOf(req)},
              {"headers", headers},
              {"bodySize", bodySize},
              {"bodyDigest", bodyDigest(body)}});

    const auto rule = faults_.take(req.method, path, queryOf(req));
    if (!rule || !applyFault(*rule, req, res, path, body, bodySize))
        answerApi(req, res, path, body, bodySize);
    if (rule && rule->closeAfterAnswer)
        endConnectionAfterAnswer(res, rule->closeDelayMs);
}

void DevService::answerApi(const httplib::Request& req, httplib::Response& res,
                           const std::string& path, const std::string& body, std::size_t bodySize) {
    if (path == "kullanici/login" && req.method == "POST")
        login(req, res, body);
    else if (path == "etkinlik" && req.method == "GET")
        events(req, res);
    else if (path == "etkinlikresim/etkinlikresimuncompress" && req.method == "POST")
        upload(req, res, body, bodySize);
    else if (path.rfind("__redirect/", 0) == 0)
        redirectHop(req, res, path.substr(11));
    else
        sendRecord(res, 404, uploadAnswer(false, "Unknown endpoint " + req.method + " " + path, 0));
}

bool DevService::applyFault(const FaultRule& rule, const httplib::Request& req,
                            httplib::Response& res, const std::string& relativePath,
                            const std::string& body, std::size_t bodySize) {
    if (rule.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(rule.delayMs));
    if (rule.delaysOnly())
        return false;
    if (rule.drop) {
        cutConnection(req, res);
        return true;
    }
    if (rule.handleThenDrop) {
        answerApi(req, res, relativePath, body, bodySize);
        cutConnection(req, res);
        return true;
    }
    if (rule.redirectTo) {
        std::string location = *rule.redirectTo;
        // A chain through /api/__redirect/N ends at the request that met the rule.
        if (location.find("/api/__redirect/") != std::string::npos &&
            location.find("to=") == std::string::npos) {
            std::string target = relativePath;
            if (const auto query = queryOf(req); !query.empty())
                target += "?" + query;
            location += (location.find('?') == std::string::npos ? "?" : "&");
            location += "to=" + percentEncode(target);
        }
        res.status = rule.status.value_or(302);
        res.set_header("Location", location);
        res.set_content("Moved to " + location + "\n", textType);
        return true;
    }
    res.status = rule.status.value_or(200);
    const std::string type = rule.contentType.value_or(textType);
    const std::string canned = rule.body.value_or("");
    if (type.empty())
        res.body = canned;
    else
        res.set_content(canned, type);
    return true;
}

void DevService::cutConnection(const httplib::Request& req, httplib::Response& res) {
    // Cutting the socket under the TLS layer: the client sees the connection end with no answer
    // at all.
    if (req.ssl)
        ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
    res = httplib::Response();
    res.status = 500;
}

void DevService::endConnectionAfterAnswer(httplib::Response& res, int delayMs) {
    // The library ends a connection without close_notify when a content provider fails, and it
    // reads nothing more from it: whatever the client sends meanwhile is never handled.
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const std::string type = res.get_header_value("Content-Type");
    res.headers.erase("Content-Type");
    res.set_content_provider(
        body->size(), type,
        [body, delayMs](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            sink.write(body->data() + offset, length);
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            return false;
        });
    if (type.empty())
        res.headers.erase("Content-Type");
}

void DevService::redirectHop(const httplib::Request& req, httplib::Response& res,
                             const std::string& rest) {
    long remaining = 0;
    try {
        remaining = std::stol(rest);
    } catch (...) {
        remaining = -1;
    }
    const std::string target = req.get_param_value("to");
    if (remaining < 1 || target.empty() || target.front() == '/' ||
        target.find("://") != std::string::npos) {
        sendRecord(res, 400, uploadAnswer(false, "Bad redirect chain", 0));
        return;
    }
    int status = 307;
    if (req.has_param("status")) {
        try {
            status = std::stoi(req.get_param_value("status"));
        } catch (...) {
        }
    }
    if (status < 300 || status > 399)
        status = 307;
    std::string location;
    if (remaining > 1)
        location = "/api/__redirect/" + std::to_string(remaining - 1) +
                   "?to=" + percentEncode(target) + "&status=" + std::to_string(status);
    else
        location = "/api/" + target;
    res.status = status;
    res.set_header("Location", location);
}

void DevService::sendRecord(httplib::Response& res, int status, const ojson& record) {
    const std::string text = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto style = static_cast<AnswerStyle>(answerStyle_.load());
    const bool asString = style == AnswerStyle::jsonString ||
                          (style == AnswerStyle::alternate && answerCounter_++ % 2 == 1);
    res.status = status;
    if (asString)
        res.set_content(nlohmann::json(text).dump(), jsonType);
    else
        res.set_content(text, textType);
}

std::optional<std::int64_t> DevService::tokenOwner(const httplib::Request& req) {
    const std::string token = req.get_header_value("AUTH_TOKEN");
    if (token.empty())
        return std::nullopt;
    return store_->userForToken(token);
}

void DevService::login(const httplib::Request& req, httplib::Response& res,
                       const std::string& body) {
    ojson refused;
    refused["SonGuncellenmeZamani"] = utcNow();
    refused["BasariDurumu"] = false;

    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception&) {
    }
    if (!doc.is_object() || !doc.contains("eposta") || !doc["eposta"].is_string() ||
        !doc.contains("sifre") || !doc["sifre"].is_string()) {
        refused["Mesaj"] = "The login request must be a JSON object with \"eposta\" and \"sifre\".";
        sendRecord(res, 400, refused);
        return;
    }
    const std::string email = doc["eposta"].get<std::string>();
    const std::string password = doc["sifre"].get<std::string>();
    const auto user = store_->userByEmail(email);
    const bool ok = user ? PasswordHash::verify(password, user->passwordHash)
                         : (PasswordHash::burn(password), false);
    if (!ok) {
        refused["Mesaj"] = "Wrong e-mail address or password.";
        sendRecord(res, 200, refused);
        return;
    }
    const std::string token = SecureRandom::hex(32);
    store_->saveToken(token, user->id);

    ojson permission;
    permission["KontrolNoktasiId"] = 1;
    permission["KontrolNoktasiAdi"] = "Etkinlik fotoğrafları";
    permission["Suid"] = 1001;
    permission["BasariDurumu"] = true;
    permission["Mesaj"] = nullptr;

    ojson answer;
    answer["id"] = user->id;
    answer["Token"] = token;
    answer["SonGuncellenmeZamani"] = utcNow();
    answer["KullaniciId"] = user->id;
    answer["Adi"] = user->firstName;
    answer["Soyadi"] = user->lastName;
    answer["Sifre"] = nullptr;
    answer["IpAdres"] = req.remote_addr;
    answer["EPosta"] = user->email;
    answer["AdSoyad"] = user->firstName + " " + user->lastName;
    answer["CepTelefon"] = nullptr;
    answer["KullaniciTipiId"] = 2;
    answer["Avatar"] = nullptr;
    answer["YetkiList"] = ojson::array({permission});
    answer["BasariDurumu"] = true;
    answer["Mesaj"] = "Login succeeded.";
    sendRecord(res, 200, answer);
}

ojson DevService::eventJson(const EventRecord& e) const {
    ojson j;
    j["EtkinlikId"] = e.id;
    j["EtkinlikSahibiId"] = e.ownerId;
    j["EtkinlikBaslik"] = e.title;
    j["EtkinlikBaslangicTarihi"] = e.startsAt;
    j["EtkinlikBitisTarihi"] = e.endsAt;
    j["YuklenenResimSayisi"] = e.photoCount;
    j["EtkinlikDizini"] = e.folder;
    j["Kredi"] = e.credit; // a double: written with a fraction part, as 25.0
    j["Karekod"] = webBaseUrl() + eventRoute + std::to_string(e.id);
    j["AdSoyad"] = e.ownerName;
    return j;
}

void DevService::events(const httplib::Request& req, httplib::Response& res) {
    const auto owner = tokenOwner(req);
    if (!owner) {
        ojson refused;
        refused["BasariDurumu"] = false;
        refused["Mesaj"] = "Missing or unknown AUTH_TOKEN: log in first.";
        sendRecord(res, 401, refused);
        return;
    }
    std::optional<std::int64_t> status;
    if (req.has_param("EtkinlikDurumId")) {
        const std::string value = req.get_param_value("EtkinlikDurumId");
        char* end = nullptr;
        const long long parsed = std::strtoll(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0') {
            ojson refused;
            refused["BasariDurumu"] = false;
            refused["Mesaj"] = "EtkinlikDurumId must be a number.";
            sendRecord(res, 400, refused);
            return;
        }
        status = parsed;
    }
    ojson list = ojson::array();
    for (const auto& event : store_->eventsOf(*owner, status))
        list.push_back(eventJson(event));
    ojson answer;
    answer["ToplamKayitSayisi"] = list.size();
    answer["Veri"] = std::move(list);
    sendRecord(res, 200, answer);
}

void DevService::upload(const httplib::Request& req, httplib::Response& res,
                        const std::string& body, std::size_t bodySize) {
    const auto refuse = [&](int status, const std::string& message) {
        sendRecord(res, status, uploadAnswer(false, message, 0));
    };
    if (bodySize > uploadLimit) {
        refuse(413, "The photo was refused: the request is larger than " +
                        std::to_string(uploadLimit / (1024 * 1024)) + " MiB.");
        return;
    }
    const auto owner = tokenOwner(req);
    if (!owner) {
        refuse(401, "The photo was refused: missing or unknown AUTH_TOKEN, log in first.");
        return;
    }
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception&) {
        refuse(400, "The photo was refused: the request body is not valid JSON.");
        return;
    }
    if (!doc.is_object()) {
        refuse(400, "The photo was refused: the request body must be a JSON object.");
        return;
    }
    const auto integer = [&](const char* name) -> std::optional<std::int64_t> {
        const auto it = doc.find(name);
        if (it == doc.end() || !it->is_number_integer())
            return std::nullopt;
        return it->get<std::int64_t>();
    };
    const auto text = [&](const char* name) -> const std::string* {
        const auto it = doc.find(name);
        if (it == doc.end() || !it->is_string())
            return nullptr;
        return &it->get_ref<const std::string&>();
    };
    const auto eventId = integer("EtkinlikId");
    if (!eventId) {
        refuse(400, "The photo was refused: \"EtkinlikId\" must be an integer.");
        return;
    }
    const auto event = store_->event(*eventId);
    if (!event || event->ownerId != *owner) {
        refuse(403, "The photo was refused: event " + std::to_string(*eventId) +
                        " does not belong to this account.");
        return;
    }
    const auto name = text("DosyaAdi");
    const auto base64 = text("DosyaBase64");
    const auto bytesField = text("ResimByte");
    const auto declaredSize = integer("FotografBoyutu");
    if (!name || !base64 || !bytesField || !declaredSize) {
        refuse(400, "The photo was refused: \"DosyaAdi\", \"DosyaBase64\", \"ResimByte\" and "
                    "\"FotografBoyutu\" are required.");
        return;
    }
    if (*base64 != *bytesField) {
        refuse(400, "The photo was refused: \"DosyaBase64\" and \"ResimByte\" differ.");
        return;
    }
    const auto bytes = Base64::decode(*base64);
    if (!bytes) {
        refuse(400, "The photo was refused: \"DosyaBase64\" is not valid Base64.");
        return;
    }
    if (static_cast<std::int64_t>(bytes->size()) != *declaredSize) {
        refuse(400, "The photo was refused: \"FotografBoyutu\" is " +
                        std::to_string(*declaredSize) + " but the photo has " +
                        std::to_string(bytes->size()) + " bytes.");
        return;
    }
    if (bytes->size() < 3 || static_cast<unsigned char>((*bytes)[0]) != 0xFF ||
        static_cast<unsigned char>((*bytes)[1]) != 0xD8 ||
        static_cast<unsigned char>((*bytes)[2]) != 0xFF) {
        refuse(415, "The photo was refused: the file is not a JPEG.");
        return;
    }
    const std::int64_t recordNumber = store_->addPhoto(*eventId, *name, *bytes);
    sendRecord(res, 200, uploadAnswer(true, "The photo was saved.", recordNumber));
}

} // namespace snapvane::devservice
