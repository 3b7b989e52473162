/*
 * Reads single members of a JSON object and refuses values of the wrong kind instead of converting
 * them. Integer, text and boolean readers come in pairs that share one helper, whose "required"
 * flag decides whether a missing or null member throws or gives nothing. Failures of kind pass
 * through refuse, so their messages look alike; requireObject words its own, as it has no member
 * to name.
 */
#include "app/service/strict_json.h"

#include "app/service/format_error.h"
#include "app/service/type_error.h"

#include <limits>

namespace snapvane::service::strict_json {

namespace {

// A null pointer means the member is missing, while a JSON null is reported as "null". An example
// is: UserModel: "id" must be an integer literal, got string. Being noreturn, it lets integerOf
// end without a return.
[[noreturn]] void refuse(std::string_view record, const char* key, const char* expected,
                         const Json* value) {
    std::string message = std::string(record) + ": \"" + key + "\" must be " + expected + ", got ";
    message += value ? value->type_name() : "nothing (missing)";
    throw TypeError(message);
}

// The pointer refers into the object and is valid only while that object lives unchanged.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::int64_t> integerOf(const Json& object, std::string_view record, const char* key,
                                      bool required) {
    const Json* value = member(object, key);
    if (!value || value->is_null()) {
        if (required)
            refuse(record, key, "an integer", value);
        return std::nullopt;
    }
    // The parser keeps integer literals as integer kinds; fractions, exponents and literals
    // beyond 64 bits arrive as floats and are refused.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<std::int64_t>();
    // The parser stores literals without a minus sign as unsigned, so ordinary positive numbers
    // come this way. 9223372036854775807 still fits; 9223372036854775808 is refused, as the cast
    // would change its value.
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
        refuse(record, key, "a 64-bit integer", value);
    }
    refuse(record, key, "an integer literal", value);
}

std::optional<std::string> textOf(const Json& object, std::string_view record, const char* key,
                                  bool required) {
    const Json* value = member(object, key);
    if (!value || value->is_null()) {
        if (required)
            refuse(record, key, "a string", value);
        return std::nullopt;
    }
    // Numbers are not turned into text: 5 is refused, "5" is accepted.
    if (!value->is_string())
        refuse(record, key, "a string", value);
    return value->get<std::string>();
}

std::optional<bool> booleanOf(const Json& object, std::string_view record, const char* key,
                              bool required) {
    const Json* value = member(object, key);
    if (!value || value->is_null()) {
        if (required)
            refuse(record, key, "true or false", value);
        return std::nullopt;
    }
    // 0, 1 and "true" are refused as well.
    if (!value->is_boolean())
        refuse(record, key, "true or false", value);
    return value->get<bool>();
}

} // namespace

// Returns the argument itself, so the result must not outlive the value passed in.
const Json& requireObject(const Json& value, std::string_view record) {
    if (!value.is_object())
        throw TypeError(std::string(record) + ": expected a JSON object, got " + value.type_name());
    return value;
}

std::int64_t requiredInteger(const Json& object, std::string_view record, const char* key) {
    // With required set, the helper either returns a value or throws, so the optional is filled
    // here.
    return *integerOf(object, record, key, true);
}

std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view record,
                                            const char* key) {
    return integerOf(object, record, key, false);
}

double requiredReal(const Json& object, std::string_view record, const char* key) {
    const Json* value = member(object, key);
    // Missing, null and integer literals fail in this one test: 3 is refused, 3.0 and 3e0 pass.
    if (!value || !value->is_number_float())
        refuse(record, key, "a real literal (with fraction or exponent)", value);
    return value->get<double>();
}

std::string requiredText(const Json& object, std::string_view record, const char* key) {
    return *textOf(object, record, key, true);
}

std::optional<std::string> optionalText(const Json& object, std::string_view record,
                                        const char* key) {
    return textOf(object, record, key, false);
}

bool requiredBoolean(const Json& object, std::string_view record, const char* key) {
    return *booleanOf(object, record, key, true);
}

std::optional<bool> optionalBoolean(const Json& object, std::string_view record, const char* key) {
    return booleanOf(object, record, key, false);
}

DateTime requiredDateTime(const Json& object, std::string_view record, const char* key) {
    const std::string text = requiredText(object, record, key);
    // A missing or non-string member has already thrown a TypeError in requiredText; only text
    // that does not parse reaches the FormatError.
    if (auto parsed = DateTime::parseIso8601(text))
        return *parsed;
    throw FormatError(std::string(record) + ": \"" + key + "\" is not an ISO 8601 date-time: \"" +
                      text + "\"");
}

} // namespace snapvane::service::strict_json
