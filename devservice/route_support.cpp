/*
 * Small helpers for HTTP handlers: JSON bodies, the fixed upload answer, the raw query string and
 * URL encoding.
 */
#include "route_support.h"

#include <httplib.h>

#include <cctype>

namespace snapvane::devservice {

// Each server thread has its own copy, which keeps its value until code on that thread writes it
// again.
thread_local bool handlerRan = false;

void sendJson(httplib::Response& res, int status, const nlohmann::json& value) {
    res.status = status;
    // Invalid UTF-8 is replaced rather than making dump() throw.
    res.set_content(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), jsonType);
}

nlohmann::ordered_json uploadAnswer(bool ok, const std::string& message,
                                    std::int64_t recordNumber) {
    nlohmann::ordered_json answer;
    answer["BasariDurumu"] = ok;
    answer["Mesaj"] = message;
    answer["KayitNo"] = recordNumber;
    return answer;
}

std::string queryOf(const httplib::Request& req) {
    const auto q = req.target.find('?');
    return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

std::string percentEncode(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Works on bytes, so a space becomes %20 and a UTF-8 "ü" becomes %C3%BC. The unsigned type
    // keeps isalnum() defined and the digit index below 16.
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

} // namespace snapvane::devservice
