#pragma once

#include "app/service/service_error.h"

#include <QNetworkReply>
#include <QString>

namespace snapvane::service {

// The request itself failed: no connection, TLS refused, connection lost, too many or insecure
// redirects, or a time-out. Carries the transport error of the HTTP client, and whether the
// request can be told never to have left this machine.
class RequestError : public ServiceError {
  public:
    // neverLeft: the request's connection could not be opened and nothing of its body was read,
    // so the service cannot have acted on it and sending it again is safe. Otherwise the
    // request may have reached the service.
    enum class Delivery { neverLeft, mayHaveLeft };

    RequestError(QNetworkReply::NetworkError code, const QString& message,
                 Delivery delivery = Delivery::mayHaveLeft);

    QNetworkReply::NetworkError code() const { return code_; }
    QString message() const { return message_; }
    bool neverLeft() const { return delivery_ == Delivery::neverLeft; }

    // A failure of opening the connection (refused, no route, name not found, no answer while
    // connecting) of a request whose body nothing has read yet. Any other failure, or any body
    // byte handed to the connection, counts as possibly sent.
    static Delivery deliveryOf(QNetworkReply::NetworkError code, bool connectTimedOut,
                               bool bodyTouched);

  private:
    QNetworkReply::NetworkError code_;
    QString message_;
    Delivery delivery_;
};

} // namespace snapvane::service
