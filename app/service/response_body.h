#pragma once

#include "app/service/strict_json.h"

#include <string_view>

namespace snapvane::service {

// What the client hands over for one answer: the body bytes decoded as lenient UTF-8, then parsed
// as JSON when the text is not empty and the first content type's media type is
// application/json (any case, parameters ignored); otherwise the text itself as a JSON string.
// Throws FormatError when such a JSON body does not parse.
Json responseBodyValue(std::string_view bodyBytes, std::string_view firstContentType);

// The common last step of every service call: the value must be a text (a JSON string counts)
// holding the JSON of an object. A value that is not a text, or JSON that is not an object, is a
// TypeError; a text that is not JSON is a FormatError.
Json decodeJsonBody(const Json& bodyValue);

// True when the media type of a content-type header value is application/json.
bool isJsonMediaType(std::string_view contentType);

} // namespace snapvane::service
