#include "app/service/request_error.h"

#include <QMetaEnum>

namespace snapvane::service {

namespace {
std::string describe(QNetworkReply::NetworkError code, const QString& message) {
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return QStringLiteral("request failed: %1 (%2)")
        .arg(message, QLatin1String(name ? name : "UnknownNetworkError"))
        .toStdString();
}
} // namespace

RequestError::RequestError(QNetworkReply::NetworkError code, const QString& message)
    : ServiceError(describe(code, message)), code_(code), message_(message) {}

} // namespace snapvane::service
