#pragma once

#include <string>
#include <string_view>

namespace snapvane::service {

// Decodes bytes as UTF-8 and returns valid UTF-8: every malformed sequence (bad lead byte,
// missing continuation, overlong form, surrogate, beyond U+10FFFF) becomes one U+FFFD per maximal
// invalid subpart, the way Unicode recommends and browsers do.
std::string decodeUtf8Lenient(std::string_view bytes);

} // namespace snapvane::service
