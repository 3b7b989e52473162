#pragma once

#include "app/service/strict_json.h"

#include <QByteArray>
#include <QList>
#include <QPair>

namespace snapvane::service {

// One answer of the service, whatever its status code.
struct HttpResponse {
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The body value: a JSON string for a text body, or the parsed value of a non-empty
    // application/json body.
    Json body;
};

} // namespace snapvane::service
