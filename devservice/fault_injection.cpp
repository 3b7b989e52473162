/*
 * Turns a matched fault rule into what the client sees: a late answer, a cut connection, a
 * redirect or a canned reply. applyFault picks one outcome in a fixed order and tells its caller
 * whether the normal answer is still due. A redirect into /api/__redirect/N carries the original
 * request along in its "to" parameter, and redirectHop counts N down until it sends the client
 * back there.
 */
#include "fault_injection.h"

#include "route_support.h"
#include "service_state.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <thread>

namespace snapvane::devservice {

namespace {

void cutConnection(const httplib::Request& req, httplib::Response& res) {
    // Cutting the socket under the TLS layer: the client sees the connection end with no answer
    // at all.
    if (req.ssl)
        ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
    // A fresh response drops whatever the normal handler wrote before the cut.
    res = httplib::Response();
    res.status = 500;
}

} // namespace

bool applyFault(const FaultRule& rule, const httplib::Request& req, httplib::Response& res,
                const std::string& relativePath, const std::function<void()>& answerNormally) {
    // The wait comes first, so it applies to every kind of rule, including drops and redirects.
    if (rule.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(rule.delayMs));
    if (rule.delaysOnly())
        return false;
    if (rule.drop) {
        cutConnection(req, res);
        return true;
    }
    if (rule.handleThenDrop) {
        for (int i = 0; i < rule.handleTimes; ++i)
            answerNormally();
        cutConnection(req, res);
        return true;
    }
    // Example: "/api/__redirect/3" met by "event/5?a=1" becomes "/api/__redirect/3?to=" plus the
    // encoded "event/5?a=1". Encoding keeps the target's own ? and & from being read as parameters
    // of the hop.
    if (rule.redirectTo) {
        std::string location = *rule.redirectTo;
        // A chain through /api/__redirect/N ends at the request that met the rule.
        if (location.find("/api/__redirect/") != std::string::npos &&
            location.find("to=") == std::string::npos) {
            std::string target = relativePath;
            if (const auto query = queryOf(req); !query.empty())
                target += "?" + query;
            // A redirect that already has a query, such as "/api/__redirect/3?status=308", gets
            // "&to=" instead of "?to=".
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
    // set_content would add a Content-Type header; writing the body directly lets a rule with an
    // empty contentType answer without one.
    if (type.empty())
        res.body = canned;
    else
        res.set_content(canned, type);
    return true;
}

void endConnectionAfterAnswer(httplib::Response& res, int delayMs) {
    // The library ends a connection without close_notify when a content provider fails, and it
    // reads nothing more from it: whatever the client sends meanwhile is never handled.
    auto body = std::make_shared<std::string>(std::move(res.body));
    // The provider runs after this function has returned, so it shares ownership of the body
    // instead of referring to the response.
    res.body.clear();
    const std::string type = res.get_header_value("Content-Type");
    res.headers.erase("Content-Type");
    res.set_content_provider(
        body->size(), type,
        [body, delayMs](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            sink.write(body->data() + offset, length);
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            // By now the full announced length has been written, so the client has a complete
            // answer before the failure ends the connection.
            return false;
        });
    if (type.empty())
        res.headers.erase("Content-Type");
}

void redirectHop(ServiceState& state, const httplib::Request& req, httplib::Response& res,
                 const std::string& rest) {
    long remaining = 0;
    try {
        remaining = std::stol(rest);
    } catch (...) {
        // Text that is no number becomes -1 and is refused below together with 0.
        remaining = -1;
    }
    const std::string target = req.get_param_value("to");
    // The target must be relative, without a leading slash or scheme, because the last hop appends
    // it to "/api/".
    if (remaining < 1 || target.empty() || target.front() == '/' ||
        target.find("://") != std::string::npos) {
        state.sendRecord(res, 400, uploadAnswer(false, "Bad redirect chain", 0));
        return;
    }
    // 307 makes the client repeat the same method and body, so an upload stays an upload through
    // the chain.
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
    // With 3 remaining the next hop is /api/__redirect/2, and with 1 the client goes to the target
    // itself. The status travels along so later hops use the same one.
    if (remaining > 1)
        location = "/api/__redirect/" + std::to_string(remaining - 1) +
                   "?to=" + percentEncode(target) + "&status=" + std::to_string(status);
    else
        location = "/api/" + target;
    res.status = status;
    res.set_header("Location", location);
}

} // namespace snapvane::devservice
