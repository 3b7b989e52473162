/*
 * Answers the photo service's API under /api/: login, the list of events and the upload of a
 * photo. Each request runs through handleApi(), which logs it, lets a planned fault step in and
 * otherwise hands it to answerApi() to choose the endpoint. login() stores a token, which the
 * other two expect in the AUTH_TOKEN header and turn back into an account through tokenOwner().
 * Refusals are JSON records with BasariDurumu false and a message, so a client has to read the
 * body as well as the status.
 */
#include "base64.h"
#include "fault_injection.h"
#include "password_hash.h"
#include "route_support.h"
#include "routes.h"
#include "secure_random.h"
#include "service_state.h"

#include <httplib.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace snapvane::devservice {

namespace {

using ojson = nlohmann::ordered_json;

// Stands between the web address and the event's id in Karekod, so the id must come last.
constexpr const char* eventRoute = "#/etkinlik/etkinlikekleguncelle;id=";
constexpr std::size_t uploadLimit = ServiceState::uploadLimit;

std::string lower(std::string text) {
    // tolower() is defined only for values of unsigned char and EOF; a plain char above 127 may be
    // negative, hence the parameter type.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string utcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds since the epoch modulo 1000 are the fraction of the current second. It is
    // taken from the same "now" as the seconds, so the two cannot disagree.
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

// Lets tests count how often the very same request body arrived.
std::string bodyDigest(const std::string& body) {
    // The digest is raw bytes that may include zeros, so the string below is built with an
    // explicit length. As hex it has 64 characters.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest);
    return SecureRandom::toHex(std::string(reinterpret_cast<char*>(digest), sizeof digest));
}

// No value means not logged in, whether the header is absent, empty or holds a token the store
// does not know.
std::optional<std::int64_t> tokenOwner(ServiceState& state, const httplib::Request& req) {
    const std::string token = req.get_header_value("AUTH_TOKEN");
    if (token.empty())
        return std::nullopt;
    return state.store.userForToken(token);
}

// The ordered JSON type writes the fields in the order they are set here; moving a line changes
// the answer's text.
ojson eventJson(const ServiceState& state, const EventRecord& e) {
    ojson j;
    j["EtkinlikId"] = e.id;
    j["EtkinlikSahibiId"] = e.ownerId;
    j["EtkinlikBaslik"] = e.title;
    j["EtkinlikBaslangicTarihi"] = e.startsAt;
    j["EtkinlikBitisTarihi"] = e.endsAt;
    j["YuklenenResimSayisi"] = e.photoCount;
    j["EtkinlikDizini"] = e.folder;
    j["Kredi"] = e.credit; // a double: written with a fraction part, as 25.0
    j["Karekod"] = state.webBaseUrl() + eventRoute + std::to_string(e.id);
    j["AdSoyad"] = e.ownerName;
    return j;
}

void login(ServiceState& state, const httplib::Request& req, httplib::Response& res,
           const std::string& body) {
    ojson refused;
    refused["SonGuncellenmeZamani"] = utcNow();
    refused["BasariDurumu"] = false;

    // Stays null when parsing throws, so broken JSON fails the is_object() test below and gets the
    // same 400 as a missing field.
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception&) {
    }
    if (!doc.is_object() || !doc.contains("eposta") || !doc["eposta"].is_string() ||
        !doc.contains("sifre") || !doc["sifre"].is_string()) {
        refused["Mesaj"] = "The login request must be a JSON object with \"eposta\" and \"sifre\".";
        state.sendRecord(res, 400, refused);
        return;
    }
    const std::string email = doc["eposta"].get<std::string>();
    const std::string password = doc["sifre"].get<std::string>();
    const auto user = state.store.userByEmail(email);
    // For an unknown address the comma expression runs burn() on the password and then yields
    // false. Both failures therefore end in the same message, which does not tell whether the
    // address exists.
    const bool ok = user ? PasswordHash::verify(password, user->passwordHash)
                         : (PasswordHash::burn(password), false);
    if (!ok) {
        refused["Mesaj"] = "Wrong e-mail address or password.";
        // A wrong password is answered with status 200; only BasariDurumu in the body tells the
        // client that the login failed.
        state.sendRecord(res, 200, refused);
        return;
    }
    const std::string token = SecureRandom::hex(32);
    // Saved before the answer is written, so the client's next request already finds its token.
    state.store.saveToken(token, user->id);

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
    state.sendRecord(res, 200, answer);
}

void events(ServiceState& state, const httplib::Request& req, httplib::Response& res) {
    const auto owner = tokenOwner(state, req);
    if (!owner) {
        ojson refused;
        refused["BasariDurumu"] = false;
        refused["Mesaj"] = "Missing or unknown AUTH_TOKEN: log in first.";
        state.sendRecord(res, 401, refused);
        return;
    }
    // Stays empty without the parameter, and the store is then asked for the account's events with
    // no status given.
    std::optional<std::int64_t> status;
    if (req.has_param("EtkinlikDurumId")) {
        const std::string value = req.get_param_value("EtkinlikDurumId");
        char* end = nullptr;
        const long long parsed = std::strtoll(value.c_str(), &end, 10);
        // strtoll() stops at the first character it cannot use, so "12a" leaves end at the "a" and
        // is refused. Empty text would leave end at the closing zero and needs its own test.
        if (value.empty() || *end != '\0') {
            ojson refused;
            refused["BasariDurumu"] = false;
            refused["Mesaj"] = "EtkinlikDurumId must be a number.";
            state.sendRecord(res, 400, refused);
            return;
        }
        status = parsed;
    }
    ojson list = ojson::array();
    for (const auto& event : state.store.eventsOf(*owner, status))
        list.push_back(eventJson(state, event));
    ojson answer;
    // The size has to be read before the list is moved away in the next line.
    answer["ToplamKayitSayisi"] = list.size();
    answer["Veri"] = std::move(list);
    state.sendRecord(res, 200, answer);
}

// The checks go from cheap to costly: size, token, JSON, fields and owner, and only then the
// Base64 decoding. Each failure answers and returns, so addPhoto() is reached only by a photo that
// passed them all.
void upload(ServiceState& state, const httplib::Request& req, httplib::Response& res,
            const std::string& body, std::size_t bodySize) {
    const auto refuse = [&](int status, const std::string& message) {
        state.sendRecord(res, status, uploadAnswer(false, message, 0));
    };
    // Uses the number of bytes received, not body.size(), because the caller keeps no more than
    // uploadLimit + 1 of them. A body that was cut would otherwise be reported as invalid JSON.
    if (bodySize > uploadLimit) {
        refuse(413, "The photo was refused: the request is larger than " +
                        std::to_string(uploadLimit / (1024 * 1024)) + " MiB.");
        return;
    }
    const auto owner = tokenOwner(state, req);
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
    // Only a JSON integer counts: 5 is taken, while 5.0 and "5" give no value.
    const auto integer = [&](const char* name) -> std::optional<std::int64_t> {
        const auto it = doc.find(name);
        if (it == doc.end() || !it->is_number_integer())
            return std::nullopt;
        return it->get<std::int64_t>();
    };
    // Returns a pointer into doc to spare a copy of the large Base64 texts. It holds only while
    // doc exists and is not changed.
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
    const auto event = state.store.event(*eventId);
    // An event that does not exist and one of another account get the same answer.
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
    // The cast makes both sides signed, so a negative declared size is simply unequal.
    if (static_cast<std::int64_t>(bytes->size()) != *declaredSize) {
        refuse(400, "The photo was refused: \"FotografBoyutu\" is " +
                        std::to_string(*declaredSize) + " but the photo has " +
                        std::to_string(bytes->size()) + " bytes.");
        return;
    }
    // A JPEG starts with the bytes FF D8 FF. The length is tested first so that the three bytes
    // exist, and the casts are needed because a signed char would hold FF as -1.
    if (bytes->size() < 3 || static_cast<unsigned char>((*bytes)[0]) != 0xFF ||
        static_cast<unsigned char>((*bytes)[1]) != 0xD8 ||
        static_cast<unsigned char>((*bytes)[2]) != 0xFF) {
        refuse(415, "The photo was refused: the file is not a JPEG.");
        return;
    }
    const std::int64_t recordNumber = state.store.addPhoto(*eventId, *name, *bytes);
    state.sendRecord(res, 200, uploadAnswer(true, "The photo was saved.", recordNumber));
}

// Path and method must both match; a known path with another method falls through to the 404. The
// redirect test accepts any method and only looks at the start of the path: "__redirect/" has 11
// characters, so substr(11) is what follows it.
void answerApi(ServiceState& state, const httplib::Request& req, httplib::Response& res,
               const std::string& path, const std::string& body, std::size_t bodySize) {
    if (path == "kullanici/login" && req.method == "POST")
        login(state, req, res, body);
    else if (path == "etkinlik" && req.method == "GET")
        events(state, req, res);
    else if (path == "etkinlikresim/etkinlikresimuncompress" && req.method == "POST")
        upload(state, req, res, body, bodySize);
    else if (path.rfind("__redirect/", 0) == 0)
        redirectHop(state, req, res, path.substr(11));
    else
        state.sendRecord(res, 404,
                         uploadAnswer(false, "Unknown endpoint " + req.method + " " + path, 0));
}

void handleApi(ServiceState& state, const httplib::Request& req, httplib::Response& res,
               const std::string& body, std::size_t bodySize) {
    handlerRan = true;
    // The part after "/api/", without the query.
    const std::string path = req.matches[1].str();
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : req.headers) {
        // The server library files the peer's addresses among the headers; they were not sent.
        const std::string key = lower(name);
        if (key == "remote_addr" || key == "remote_port" || key == "local_addr" ||
            key == "local_port")
            continue;
        // Names are in lower case here, so a header sent twice, even in different spelling, lands
        // in one slot with its values joined by ", ". A new slot is null, not a string, and just
        // takes the value.
        auto& slot = headers[key];
        slot = slot.is_string() ? slot.get<std::string>() + ", " + value : value;
    }
    // Logged before any fault is applied, so requests that a fault spoils are counted too.
    state.log.add({{"method", req.method},
                   {"path", path},
                   {"query", queryOf(req)},
                   {"headers", headers},
                   {"bodySize", bodySize},
                   {"bodyDigest", bodyDigest(body)},
                   // The client's port names its connection: tests count the connections a run
                   // opened, and see which of them skipped the full TLS handshake.
                   {"clientPort", req.remote_port},
                   {"tlsResumed", req.ssl != nullptr && SSL_session_reused(req.ssl) == 1}});

    // Handed to applyFault() so that a fault can also include the normal answer.
    const auto answerNormally = [&] { answerApi(state, req, res, path, body, bodySize); };
    const auto rule = state.faults.take(req.method, path, queryOf(req));
    // When applyFault() returns false the answer is still owed and is given here; on true it must
    // not be given a second time.
    if (!rule || !applyFault(*rule, req, res, path, answerNormally))
        answerNormally();
    // Comes after the answer because it acts on the finished response.
    if (rule && rule->closeAfterAnswer)
        endConnectionAfterAnswer(res, rule->closeDelayMs);
}

} // namespace

void registerApiRoutes(httplib::Server& s, ServiceState& state) {
    // One entry point, so that faults and the request log see every request.
    s.Post("/api/(.*)", [&state](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
        std::string body;
        std::size_t total = 0;
        // The declared length is only the client's claim, so the memory set aside for it is
        // capped.
        if (const auto declared = req.get_header_value<uint64_t>("Content-Length"); declared > 0)
            body.reserve(std::min<std::size_t>(declared, uploadLimit + 1));
        // Counts every byte but keeps no more than uploadLimit + 1. With a limit of 10, 8 bytes
        // kept and a piece of 6 arriving, 3 are appended: body holds 11 and total says 14. It
        // returns true even then, so the request is read to its end and can be answered with the
        // 413.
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
        handleApi(state, req, res, body, total);
    });
    // For these methods the library has already read the body, so its size is also the number of
    // bytes received.
    const auto plain = [&state](const httplib::Request& req, httplib::Response& res) {
        handleApi(state, req, res, req.body, req.body.size());
    };
    s.Get("/api/(.*)", plain);
    s.Put("/api/(.*)", plain);
    s.Patch("/api/(.*)", plain);
    s.Delete("/api/(.*)", plain);
}

} // namespace snapvane::devservice
