/*
 * Turns a transport failure into an exception text and judges whether the request may have reached
 * the service. The constructor only stores the delivery it is given, so a caller that wants the
 * judgement asks deliveryOf first.
 */
#include "app/service/request_error.h"

#include <QMetaEnum>

namespace snapvane::service {

namespace {
std::string describe(QNetworkReply::NetworkError code, const QString& message) {
    // valueToKey returns null for a code that the enum does not list.
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return QStringLiteral("request failed: %1 (%2)")
        .arg(message, QLatin1String(name ? name : "UnknownNetworkError"))
        .toStdString();
}
} // namespace

RequestError::RequestError(QNetworkReply::NetworkError code, const QString& message,
                           Delivery delivery)
    : ServiceError(describe(code, message)), code_(code), message_(message), delivery_(delivery) {}

RequestError::Delivery RequestError::deliveryOf(QNetworkReply::NetworkError code,
                                                bool connectTimedOut, bool bodyTouched) {
    // Tested first: once the body was touched, even a refused connection or a connect time-out
    // counts as possibly sent.
    if (bodyTouched)
        return Delivery::mayHaveLeft;
    if (connectTimedOut)
        return Delivery::neverLeft;
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    // Qt's name for "network unreachable" and "no route to host" while connecting.
    case QNetworkReply::UnknownNetworkError:
        return Delivery::neverLeft;
    // Codes not listed, such as a closed connection, take the cautious answer.
    default:
        return Delivery::mayHaveLeft;
    }
}

} // namespace snapvane::service
