#pragma once

#include "app/service/header_map.h"

#include <QByteArray>
#include <QUrl>

namespace snapvane::service {

// One request as the interceptor sees it: complete except for what the interceptor adds.
struct RequestOptions {
    QByteArray method = "GET";
    QUrl url;
    HeaderMap headers;
    QByteArray body; // empty for GET
};

} // namespace snapvane::service
