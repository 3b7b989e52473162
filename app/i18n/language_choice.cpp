/*
 * Turns the stored preference or, without one, the system's language code into a Language. Nothing
 * here checks a stored value against the supported list, so callers must cope with a code that has
 * no texts.
 */
#include "app/i18n/language_choice.h"

#include <array>
#include <vector>

namespace snapvane::i18n {

Language parseStoredLanguage(const std::string& stored) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t cut = stored.find('_', start);
        parts.push_back(
            stored.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos)
            break;
        start = cut + 1;
    }
    if (parts.size() == 2)
        return {parts[0], {}, parts[1]};
    if (parts.size() == 3)
        return {parts[0], parts[1], parts[2]};
    // "a_b_c_d" ends up here and gives just the code "a"; an empty string still yields one empty
    // part, so parts[0] exists.
    return {parts[0], {}, {}};
}

Language chooseLanguage(const std::optional<std::string>& storedLocale,
                        const std::string& systemLanguageCode) {
    if (storedLocale)
        return parseStoredLanguage(*storedLocale);
    static const std::array<const char*, 2> supported = {"en", "tr"};
    for (const char* code : supported) {
        if (systemLanguageCode == code)
            return {code, {}, {}};
    }
    return {"en", {}, {}};
}

} // namespace snapvane::i18n
