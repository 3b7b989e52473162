/*
 * Answers a key from a top-level entry of exactly that name, then from the cache of earlier hits,
 * then by walking the nested objects. Only texts that were found enter the cache, so a missing
 * dotted key is walked again on each call.
 */
#include "app/i18n/text_lookup.h"

namespace snapvane::i18n {

TextLookup::TextLookup(nlohmann::json texts) : texts_(std::move(texts)) {}

std::string TextLookup::translate(const std::string& key) {
    if (texts_.is_object()) {
        const auto topLevel = texts_.find(key);
        if (topLevel != texts_.end())
            return topLevel->is_string() ? topLevel->get<std::string>() : key;
    }
    if (key.find('.') == std::string::npos)
        return key;
    if (const auto remembered = resolved_.find(key); remembered != resolved_.end())
        return remembered->second;

    // Walk the nested maps part by part; once a non-map value is reached it stays, which is why
    // "login.username.extra" still gives the text of "login.username".
    const nlohmann::json* value = &texts_;
    bool first = true;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = key.find('.', start);
        const std::string part =
            key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The first pass enters even when the root is no object, so a root that is a bare string
        // counts as missing instead of being returned as the text.
        if (first || value->is_object()) {
            // Static because value still points at it after this block; being no object, it also
            // stays put for the remaining parts.
            static const nlohmann::json missing;
            const auto entry = value->is_object() ? value->find(part) : value->end();
            value = (value->is_object() && entry != value->end()) ? &*entry : &missing;
        }
        first = false;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (!value->is_string())
        return key;
    std::string text = value->get<std::string>();
    resolved_.emplace(key, text);
    return text;
}

} // namespace snapvane::i18n
