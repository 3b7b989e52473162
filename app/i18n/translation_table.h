#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace snapvane::i18n {

// The built-in texts: language tag ("en", "tr") -> section -> key -> text.
const nlohmann::json& translationTable();

// The texts of one language tag, or nothing when the table holds no such tag ("de", "tr_TR").
std::optional<nlohmann::json> loadLanguageTexts(const std::string& tag);

} // namespace snapvane::i18n
