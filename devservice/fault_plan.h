#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace snapvane::devservice {

// One injected answer: replaces (or only delays) the normal handling of the next `times`
// requests that match method and path.
struct FaultRule {
    std::string method;               // empty or "*" matches every method
    std::string path;                 // below /api/, without the query
    std::optional<std::string> query; // when given, the query must be exactly this ("" for none)
    int times = 1; // 0 or less: every matching request until the rules are cleared
    std::optional<int> status;
    std::optional<std::string> contentType;
    std::optional<std::string> body; // raw bytes (from "body" or "bodyBase64")
    int delayMs = 0;
    bool drop = false;
    // Lets the normal handler act on the request (a photo is stored) and then cuts the connection
    // instead of answering: the client cannot tell whether the service kept it.
    bool handleThenDrop = false;
    // With handleThenDrop: the handler acts this many times, as if others uploaded to the same
    // event at that moment.
    int handleTimes = 1;
    std::optional<std::string> redirectTo;
    // Ends the connection right after the answer (or `closeDelayMs` later) without a TLS
    // close_notify and without announcing it: the answer still says keep-alive, as when a
    // keep-alive time-out fires just as the client reuses the connection.
    bool closeAfterAnswer = false;
    int closeDelayMs = 0;

    // A rule that only delays and then lets the normal handler answer.
    bool delaysOnly() const { return !status && !body && !drop && !redirectTo && !handleThenDrop; }
};

// The rules set through the admin API; thread-safe.
class FaultPlan {
  public:
    // Parses {"rules":[...]}; throws std::invalid_argument with a readable reason.
    static std::vector<FaultRule> parse(const nlohmann::json& document);

    void replace(std::vector<FaultRule> rules);
    void clear();
    // Takes the first rule that matches and counts one use of it.
    std::optional<FaultRule> take(const std::string& method, const std::string& path,
                                  const std::string& query);

  private:
    std::mutex mutex_;
    std::vector<FaultRule> rules_;
};

} // namespace snapvane::devservice
