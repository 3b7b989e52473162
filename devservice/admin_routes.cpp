/*
 * Lets a test steer and inspect the development service over HTTP: plan faults, read or empty the
 * request log, choose the style of the answers, look at an event's stored photos and create
 * accounts. Each handler first passes adminAllowed(), which sends the 403 itself, so a handler
 * just returns when it fails. The handlers share one ServiceState with the API routes, and a
 * change made here shows in the requests that follow. Bad input is thrown as an exception and
 * turned into a 400 with its text.
 */
#include "password_hash.h"
#include "route_support.h"
#include "routes.h"
#include "secure_random.h"
#include "service_state.h"

#include <httplib.h>
#include <openssl/crypto.h>

#include <filesystem>

namespace snapvane::devservice {

namespace {

namespace fs = std::filesystem;

bool adminAllowed(const ServiceState& state, const httplib::Request& req, httplib::Response& res) {
    const std::string given = req.get_header_value("X-Admin-Secret");
    const bool loopback = req.remote_addr == "127.0.0.1";
    // The sizes are compared first because CRYPTO_memcmp reads given.size() bytes from both sides.
    // It takes the same time wherever the first difference lies.
    const bool match = given.size() == state.adminSecret.size() &&
                       CRYPTO_memcmp(given.data(), state.adminSecret.data(), given.size()) == 0;
    if (loopback && match)
        return true;
    sendJson(res, 403, {{"ok", false}, {"error", "admin calls need X-Admin-Secret"}});
    return false;
}

} // namespace

void registerAdminRoutes(httplib::Server& s, ServiceState& state) {
    s.Post("/__admin/faults", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!adminAllowed(state, req, res))
            return;
        try {
            // Parsing is finished before replace() is called, so a body that cannot be read leaves
            // the present plan in force.
            state.faults.replace(FaultPlan::parse(nlohmann::json::parse(req.body)));
            sendJson(res, 200, {{"ok", true}});
        } catch (const std::exception& e) {
            sendJson(res, 400, {{"ok", false}, {"error", e.what()}});
        }
    });
    s.Delete("/__admin/faults", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!adminAllowed(state, req, res))
            return;
        state.faults.clear();
        sendJson(res, 200, {{"ok", true}});
    });
    s.Get("/__admin/requests", [&state](const httplib::Request& req, httplib::Response& res) {
        if (adminAllowed(state, req, res))
            sendJson(res, 200, state.log.all());
    });
    s.Delete("/__admin/requests", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!adminAllowed(state, req, res))
            return;
        state.log.clear();
        sendJson(res, 200, {{"ok", true}});
    });
    s.Put("/__admin/answer-style", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!adminAllowed(state, req, res))
            return;
        AnswerStyle style;
        try {
            const auto doc = nlohmann::json::parse(req.body);
            // The order of the tests matters. value() throws on anything but an object, and doc is
            // const, so doc["style"] may be used only once the key is known to exist. A style that
            // is not a string makes value() throw, which ends in the same 400.
            if (!doc.is_object() || !doc.value("style", std::string()).size() ||
                !parseAnswerStyle(doc["style"].get<std::string>(), style))
                throw std::invalid_argument("expected {\"style\":\"alternate|text|jsonstring\"}");
        } catch (const std::exception& e) {
            sendJson(res, 400, {{"ok", false}, {"error", e.what()}});
            return;
        }
        state.answerStyle = static_cast<int>(style);
        sendJson(res, 200, {{"ok", true}});
    });
    // At most 18 digits are matched, and such a number fits into 64 bits, so stoll() below cannot
    // overflow. A longer id does not match this route.
    s.Get(R"(/__admin/events/(\d{1,18}))",
          [&state](const httplib::Request& req, httplib::Response& res) {
              if (!adminAllowed(state, req, res))
                  return;
              const auto event = state.store.event(std::stoll(req.matches[1].str()));
              if (!event) {
                  sendJson(res, 404, {{"ok", false}, {"error", "no such event"}});
                  return;
              }
              nlohmann::json photos = nlohmann::json::array();
              for (const auto& photo : state.store.photosOf(event->id)) {
                  // With the error code, file_size() reports a missing file instead of throwing;
                  // the photo is then listed with sizeOnDisk -1 beside the size on record.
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
    s.Post("/__admin/users", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!adminAllowed(state, req, res))
            return;
        try {
            const auto doc = nlohmann::json::parse(req.body);
            const std::string email = doc.at("eposta").get<std::string>();
            const std::string password = doc.at("sifre").get<std::string>();
            // Thrown and not answered here, so that it shares the catch below with missing fields
            // and broken JSON.
            if (email.empty() || state.store.userByEmail(email))
                throw std::invalid_argument("the e-mail address is empty or taken");
            const auto id = state.store.createUser(email, PasswordHash::make(password),
                                                   doc.value("adi", std::string("Test")),
                                                   doc.value("soyadi", std::string("User")));
            nlohmann::json eventIds = nlohmann::json::array();
            for (const auto& item : doc.value("events", nlohmann::json::array())) {
                EventRecord event;
                event.ownerId = id;
                event.title = item.at("EtkinlikBaslik").get<std::string>();
                // The type of the default decides the type that is read: int64_t here, and double
                // for Kredi because of 10.0, so that a credit of 12.5 keeps its fraction.
                event.status = item.value("EtkinlikDurumId", std::int64_t{4});
                event.credit = item.value("Kredi", 10.0);
                event.startsAt = "2026-09-01T10:00:00Z";
                event.endsAt = "2026-09-01T18:00:00Z";
                event.folder = "etkinlik-" + SecureRandom::hex(4);
                // The ids are collected in the order of the request, so a test can match them to
                // the events it asked for.
                eventIds.push_back(state.store.createEvent(event));
            }
            sendJson(res, 200, {{"ok", true}, {"KullaniciId", id}, {"EtkinlikIdleri", eventIds}});
        } catch (const std::exception& e) {
            sendJson(res, 400, {{"ok", false}, {"error", e.what()}});
        }
    });
}

} // namespace snapvane::devservice
