#pragma once

#include "fault_plan.h"

#include <functional>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace snapvane::devservice {

struct ServiceState;

// Answers an API request the way the rule says; `answerNormally` acts on it as if no rule
// matched. Returns false when the rule only delays and the normal answer is still due.
bool applyFault(const FaultRule& rule, const httplib::Request& req, httplib::Response& res,
                const std::string& relativePath, const std::function<void()>& answerNormally);

// Sends the answer, then ends the connection without TLS close_notify.
void endConnectionAfterAnswer(httplib::Response& res, int delayMs);

// One hop of a chain that a rule's redirect to /api/__redirect/N started; `rest` is the path
// after "__redirect/".
void redirectHop(ServiceState& state, const httplib::Request& req, httplib::Response& res,
                 const std::string& rest);

} // namespace snapvane::devservice
