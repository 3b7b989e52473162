/*
 * Turns the bytes of an answer into a JSON object in two steps. responseBodyValue yields either
 * parsed JSON or the plain text, and decodeJsonBody then parses the text it holds. A body typed
 * application/json therefore has to be a JSON string that itself contains the object's JSON; a
 * bare object there ends in a TypeError.
 */
#include "app/service/response_body.h"

#include "app/service/format_error.h"
#include "app/service/type_error.h"
#include "app/service/utf8_text.h"

#include <cctype>

namespace snapvane::service {

namespace {

Json parseJsonText(const std::string& text) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        // Parse errors and number overflow alike: the text is not usable JSON.
        throw FormatError(std::string("answer body is not JSON: ") + e.what());
    }
}

} // namespace

bool isJsonMediaType(std::string_view contentType) {
    // Without a ";" find gives npos and substr keeps the whole value; " Application/JSON ;
    // charset=utf-8" is cut and trimmed to "Application/JSON".
    std::string_view media = contentType.substr(0, contentType.find(';'));
    while (!media.empty() && (media.front() == ' ' || media.front() == '\t'))
        media.remove_prefix(1);
    while (!media.empty() && (media.back() == ' ' || media.back() == '\t'))
        media.remove_suffix(1);
    static constexpr std::string_view json = "application/json";
    if (media.size() != json.size())
        return false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(media[i])) != json[i])
            return false;
    }
    return true;
}

Json responseBodyValue(std::string_view bodyBytes, std::string_view firstContentType) {
    // Decoding comes first because the JSON parser rejects malformed UTF-8.
    std::string text = decodeUtf8Lenient(bodyBytes);
    // An empty body stays an empty text here and fails as a FormatError only in decodeJsonBody.
    if (!text.empty() && isJsonMediaType(firstContentType))
        return parseJsonText(text);
    return Json(std::move(text));
}

Json decodeJsonBody(const Json& bodyValue) {
    if (!bodyValue.is_string())
        throw TypeError(std::string("answer body must be a text holding JSON, got a JSON ") +
                        bodyValue.type_name());
    Json parsed = parseJsonText(bodyValue.get_ref<const std::string&>());
    if (!parsed.is_object())
        throw TypeError(std::string("answer body must hold a JSON object, got ") +
                        parsed.type_name());
    return parsed;
}

} // namespace snapvane::service
