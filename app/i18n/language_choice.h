#pragma once

#include <optional>
#include <string>

namespace snapvane::i18n {

// A language as start-up chooses it: the code and, when one was stored, script and region.
struct Language {
    std::string code;
    std::string script;
    std::string region;

    // The table tag: the code alone, or code "_" region when there is a region.
    std::string tag() const { return region.empty() ? code : code + "_" + region; }
    bool operator==(const Language&) const = default;
};

// Splits a stored "locale" preference at "_": two parts are code and region, three are code,
// script and region, anything else keeps the first part as the code.
Language parseStoredLanguage(const std::string& stored);

// The stored language when there is one (taken unchanged), else the first supported language
// ("en", then "tr") whose code equals the system's language code, else "en".
Language chooseLanguage(const std::optional<std::string>& storedLocale,
                        const std::string& systemLanguageCode);

} // namespace snapvane::i18n
