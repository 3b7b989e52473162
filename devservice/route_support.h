#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace snapvane::devservice {

inline constexpr const char* textType = "text/plain; charset=utf-8";
inline constexpr const char* jsonType = "application/json; charset=utf-8";

// Set when one of our handlers ran for the current request; the error handler then leaves the
// answer alone (an injected fault may want an empty body with an error status).
extern thread_local bool handlerRan;

void sendJson(httplib::Response& res, int status, const nlohmann::json& value);
// The upload's answer; refusals outside the login and the event list have this shape too.
nlohmann::ordered_json uploadAnswer(bool ok, const std::string& message, std::int64_t recordNumber);
std::string queryOf(const httplib::Request& req);
std::string percentEncode(const std::string& text);

} // namespace snapvane::devservice
