/*
 * Builds the service's web address from the current port and sends API records in the configured
 * answer style.
 */
#include "service_state.h"

#include "route_support.h"

#include <httplib.h>

namespace snapvane::devservice {

std::string ServiceState::webBaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(port.load()) + "/web/";
}

void ServiceState::sendRecord(httplib::Response& res, int status,
                              const nlohmann::ordered_json& record) {
    const std::string text = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto style = static_cast<AnswerStyle>(answerStyle.load());
    // In alternate style even counts send plain text and odd counts a JSON string, starting with
    // text. Short-circuiting leaves the counter untouched in the other styles.
    const bool asString = style == AnswerStyle::jsonString ||
                          (style == AnswerStyle::alternate && answerCounter++ % 2 == 1);
    res.status = status;
    if (asString)
        res.set_content(nlohmann::json(text).dump(), jsonType);
    else
        res.set_content(text, textType);
}

} // namespace snapvane::devservice
