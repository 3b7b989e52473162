#pragma once

#include "app/service/header_map.h"

#include <QByteArray>
#include <QUrl>

#include <functional>

namespace snapvane::service {

// One request as the interceptor sees it: complete except for what the interceptor adds.
struct RequestOptions {
    QByteArray method = "GET";
    QUrl url;
    HeaderMap headers;
    QByteArray body; // empty for GET
    // Body bytes handed to the connection so far, of the whole body; called on the UI thread.
    std::function<void(qint64 sent, qint64 total)> onBodyProgress;
};

} // namespace snapvane::service
