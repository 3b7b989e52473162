/*
 * Turns a JSON document into checked fault rules and deals them out to requests. parse is static
 * and touches no plan, so a document it refuses leaves the active rules as they were; replace then
 * swaps in the finished list. take walks that list in order, so an earlier rule wins over a later
 * one that also matches. The list is shared between threads and is reached only under the mutex.
 */
#include "fault_plan.h"

#include "base64.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace snapvane::devservice {

namespace {

std::string upper(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A missing member and an explicit null both give nullopt, so parse can apply its default. A wrong
// type is rethrown as invalid_argument, the one exception type that parse promises.
template <typename T> std::optional<T> member(const nlohmann::json& rule, const char* name) {
    const auto it = rule.find(name);
    if (it == rule.end() || it->is_null())
        return std::nullopt;
    try {
        return it->get<T>();
    } catch (const nlohmann::json::exception&) {
        throw std::invalid_argument(std::string("fault rule member \"") + name +
                                    "\" has the wrong type");
    }
}

// Integers only as integer literals within int's range: a fraction or a huge number is refused
// rather than cut.
std::optional<int> integerMember(const nlohmann::json& rule, const char* name) {
    const auto it = rule.find(name);
    if (it == rule.end() || it->is_null())
        return std::nullopt;
    if (it->is_number_integer()) {
        // An unsigned value above the range of long long would turn negative when cast:
        // 18446744073709551615 would become -1 and pass. Capping at 2^40 keeps it above int's
        // maximum, so the check below refuses it.
        const auto value = it->is_number_unsigned()
                               ? static_cast<long long>(std::min<std::uint64_t>(
                                     it->get<std::uint64_t>(), std::uint64_t{1} << 40))
                               : it->get<long long>();
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return static_cast<int>(value);
    }
    throw std::invalid_argument(std::string("fault rule member \"") + name +
                                "\" must be an integer");
}

} // namespace

std::vector<FaultRule> FaultPlan::parse(const nlohmann::json& document) {
    // contains comes before the lookup because operator[] on a const object requires the key to
    // exist.
    if (!document.is_object() || !document.contains("rules") || !document["rules"].is_array())
        throw std::invalid_argument("expected {\"rules\":[...]}");
    std::vector<FaultRule> rules;
    for (const auto& item : document["rules"]) {
        if (!item.is_object())
            throw std::invalid_argument("every rule must be an object");
        FaultRule rule;
        // take upper-cases the request's method as well, so a rule for "post" matches POST.
        rule.method = upper(member<std::string>(item, "method").value_or(""));
        rule.path = member<std::string>(item, "path").value_or("");
        if (!rule.path.empty() && rule.path.front() == '/')
            throw std::invalid_argument("\"path\" is relative to /api/ and must not start with /");
        rule.query = member<std::string>(item, "query");
        rule.times = integerMember(item, "times").value_or(1);
        rule.status = integerMember(item, "status");
        rule.contentType = member<std::string>(item, "contentType");
        rule.body = member<std::string>(item, "body");
        // When both body members are given, the decoded bytes replace the plain text.
        if (auto encoded = member<std::string>(item, "bodyBase64")) {
            auto decoded = Base64::decode(*encoded);
            if (!decoded)
                throw std::invalid_argument("\"bodyBase64\" is not valid Base64");
            rule.body = std::move(*decoded);
        }
        // Out-of-range delays are pulled in, not refused: -5 becomes 0 and 700000 becomes 600000,
        // ten minutes.
        rule.delayMs = std::clamp(integerMember(item, "delayMs").value_or(0), 0, 600000);
        rule.drop = member<bool>(item, "drop").value_or(false);
        rule.redirectTo = member<std::string>(item, "redirectTo");
        rule.handleThenDrop = member<bool>(item, "handleThenDrop").value_or(false);
        // Clamping comes before the check below, so 0 counts as 1 and needs no handleThenDrop.
        rule.handleTimes = std::clamp(integerMember(item, "handleTimes").value_or(1), 1, 100);
        if (rule.handleTimes > 1 && !rule.handleThenDrop)
            throw std::invalid_argument("\"handleTimes\" goes with \"handleThenDrop\"");
        rule.closeAfterAnswer = member<bool>(item, "closeAfterAnswer").value_or(false);
        rule.closeDelayMs = std::clamp(integerMember(item, "closeDelayMs").value_or(0), 0, 10000);
        if (rule.closeAfterAnswer && (rule.drop || rule.handleThenDrop))
            throw std::invalid_argument("\"drop\" sends no answer to close after");
        // A status alone would give an empty answer. With no status, body or redirect the normal
        // handler answers, so that combination is allowed.
        if (rule.closeAfterAnswer && rule.status && !rule.body && !rule.redirectTo)
            throw std::invalid_argument("\"closeAfterAnswer\" needs an answer with a body");
        if (rule.handleThenDrop && (rule.drop || rule.status || rule.body || rule.redirectTo))
            throw std::invalid_argument("\"handleThenDrop\" lets the service answer nothing");
        if (rule.status && (*rule.status < 100 || *rule.status > 599))
            throw std::invalid_argument("\"status\" must be 100..599");
        rules.push_back(std::move(rule));
    }
    return rules;
}

void FaultPlan::replace(std::vector<FaultRule> rules) {
    std::lock_guard lock(mutex_);
    rules_ = std::move(rules);
}

void FaultPlan::clear() {
    std::lock_guard lock(mutex_);
    rules_.clear();
}

std::optional<FaultRule> FaultPlan::take(const std::string& method, const std::string& path,
                                         const std::string& query) {
    // Held across the match and the countdown, so two requests at once cannot both spend a rule's
    // last use.
    std::lock_guard lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (!it->method.empty() && it->method != "*" && it->method != upper(method))
            continue;
        if (it->path != path || (it->query && *it->query != query))
            continue;
        // Copied before the countdown, because the erase below destroys the rule in the list.
        FaultRule taken = *it;
        // A rule with times 2 drops to 1 and stays; at 1 it reaches 0 and is erased. Values of 0
        // or less skip the countdown and never expire. The erase invalidates the iterator, but the
        // loop ends right here.
        if (it->times > 0 && --it->times == 0)
            rules_.erase(it);
        return taken;
    }
    return std::nullopt;
}

} // namespace snapvane::devservice
