#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/service/date_time.h"

namespace snapvane::service {

// The JSON value type of the service layer; ordered so that written objects keep their member
// order and decoded "Avatar" values keep theirs.
using Json = nlohmann::ordered_json;

// Strict readers of one member of a decoded object. "required" readers refuse a missing member
// and null; "optional" readers give nothing for both. Every reader refuses a value of another
// JSON kind with a TypeError naming the record and the member:
// integers only as literals without fraction or exponent that fit 64 bits, reals only as literals
// with fraction or exponent, texts only as strings, booleans only as true/false.
namespace strict_json {

const Json& requireObject(const Json& value, std::string_view record);

std::int64_t requiredInteger(const Json& object, std::string_view record, const char* key);
std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view record,
                                            const char* key);
double requiredReal(const Json& object, std::string_view record, const char* key);
std::string requiredText(const Json& object, std::string_view record, const char* key);
std::optional<std::string> optionalText(const Json& object, std::string_view record,
                                        const char* key);
bool requiredBoolean(const Json& object, std::string_view record, const char* key);
std::optional<bool> optionalBoolean(const Json& object, std::string_view record, const char* key);
// A JSON string in the accepted ISO 8601 form; other text fails with a FormatError.
DateTime requiredDateTime(const Json& object, std::string_view record, const char* key);

// Writes an optional value as the value or null.
template <typename T> Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

} // namespace strict_json

} // namespace snapvane::service
