#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace snapvane::devservice {

// Standard-alphabet Base64 with "=" padding and no line breaks; decoding refuses anything else.
class Base64 {
  public:
    static std::string encode(std::string_view bytes);
    static std::optional<std::string> decode(std::string_view text);
};

} // namespace snapvane::devservice
