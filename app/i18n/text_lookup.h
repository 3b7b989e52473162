#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_map>

namespace snapvane::i18n {

// Resolves dotted keys ("uploadView.cancel") in the texts of one language. A key without a text
// yields the key itself; there is no fallback to another language here.
class TextLookup {
  public:
    explicit TextLookup(nlohmann::json texts);

    std::string translate(const std::string& key);

  private:
    nlohmann::json texts_;
    std::unordered_map<std::string, std::string> resolved_;
};

} // namespace snapvane::i18n
