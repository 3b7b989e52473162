#pragma once

#include "app/service/service_error.h"

#include <QNetworkReply>
#include <QString>

namespace snapvane::service {

// The request itself failed: no connection, TLS refused, connection lost, too many or insecure
// redirects, or a time-out. Carries the transport error of the HTTP client.
class RequestError : public ServiceError {
  public:
    RequestError(QNetworkReply::NetworkError code, const QString& message);

    QNetworkReply::NetworkError code() const { return code_; }
    QString message() const { return message_; }

  private:
    QNetworkReply::NetworkError code_;
    QString message_;
};

} // namespace snapvane::service
