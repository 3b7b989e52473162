#pragma once

#include "app/service/format_error.h"
#include "app/service/type_error.h"

#include <QString>

namespace snapvane::service::testing {

// Outcome of decoding one row: "ok", "type" (TypeError) or "format" (FormatError).
template <typename Decode> QString outcomeOf(Decode&& decode) {
    try {
        decode();
        return QStringLiteral("ok");
    } catch (const TypeError&) {
        return QStringLiteral("type");
    } catch (const FormatError&) {
        return QStringLiteral("format");
    }
}

} // namespace snapvane::service::testing
