#pragma once

#include "app/service/auth_header_interceptor.h"
#include "app/service/connection_rule.h"
#include "app/service/http_response.h"
#include "app/service/request_options.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace snapvane::settings {
class CacheManager;
}

namespace snapvane::service {

// The one HTTP client of the process with its fixed options: base URL, JSON content type on
// requests with a body, every status code accepted, at most 5 redirects and never from https to
// http, the auth header interceptor, and generous time-outs so that a silent service ends the
// request with a RequestError instead of hanging. A request with a body is never put on the wire
// twice for one call (each redirect hop sends it once): it may share a kept-alive connection only
// when ConnectionRule says so, and a connection lost after any of the body was handed to it ends
// the call with a RequestError.
class NetworkManager {
  public:
    static constexpr const char* jsonContentType = "application/json; charset=utf-8";

    struct Options {
        QString baseUrl;       // absolute HTTPS URL ending with "/"
        QByteArray extraCaPem; // one more trusted CA on top of the system's; empty for none
        std::chrono::milliseconds connectTimeout{30'000};
        std::chrono::milliseconds transferTimeout{120'000}; // longest stretch without any data
        int maxRedirects = 5;
        // When a request with a body may share the kept-alive connection (see ConnectionRule).
        std::chrono::milliseconds freshFor{2'000};
        // An upload run spends about this long between an answer and the next request anyway
        // (the work file's turn), so it rarely waits for it.
        std::chrono::milliseconds settleAfterAnswer{3};
        // How long no connection is kept after the service closed a kept-alive one unannounced.
        std::chrono::milliseconds distrustFor{30'000};

        // The compiled-in base URL and, when one is configured and readable, the compiled-in CA
        // (a relative path is looked up in the user's data folder).
        static Options compiled();
        // compiled() with a replaced base URL and/or CA file (empty: keep the compiled-in one).
        // Throws std::invalid_argument for a URL that is not absolute https, ServiceError for a
        // CA file that cannot be read. A missing final "/" of the URL is added.
        static Options withOverrides(const QString& serviceUrl, const QString& caFile);
        // Reads a PEM file holding at least one certificate; throws ServiceError otherwise.
        static QByteArray readCaFile(const QString& path);
    };

    // The process-wide instance, created from the compiled-in settings at first use unless one
    // was installed before.
    static NetworkManager& instance();
    // Makes `manager` the process-wide instance; only before the first use of instance().
    // Throws std::logic_error afterwards.
    static void install(std::unique_ptr<NetworkManager> manager);

    explicit NetworkManager(Options options);
    NetworkManager(Options options, settings::CacheManager& cache);
    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    QString baseUrl() const { return options_.baseUrl; }
    QNetworkAccessManager& client() { return *client_; }

    // Base URL followed by the path, with doubled slashes of the path part reduced to one.
    QUrl urlFor(const QString& path) const;

    QCoro::Task<HttpResponse> get(QString path);
    // `jsonBody` is sent unchanged as the request body; `onBodyProgress` follows its bytes.
    QCoro::Task<HttpResponse> post(QString path, QByteArray jsonBody,
                                   std::function<void(qint64, qint64)> onBodyProgress = {});
    // Runs the interceptor on `options`, sends, and waits for the whole answer. Throws
    // RequestError for transport failures, FormatError for an application/json body that is not
    // JSON; never for a status code.
    QCoro::Task<HttpResponse> send(RequestOptions options);
    // Ends the connections kept open; the next request opens a new one.
    void closeIdleConnections();

  private:
    // One answer as it came off the wire, before any redirect is followed.
    struct WireAnswer {
        int statusCode = 0;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray contentType;
        QByteArray body;
    };
    // One request on the wire: no redirect followed, no body sent twice.
    // `newConnection`: a request with a body goes on a connection of its own.
    QCoro::Task<WireAnswer> exchange(RequestOptions options, bool newConnection = false);
    // The client a request with a body goes out on, as rule_ routes it.
    using OwnClient = std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)>;
    QNetworkAccessManager* clientForBody(OwnClient& own, ConnectionRule::Route route);
    void keepSessionTicket(const QUrl& url, const QSslConfiguration& used);
    QSslConfiguration tlsFor(const QUrl& url) const;

    Options options_;
    std::unique_ptr<QNetworkAccessManager> client_;
    QSslConfiguration tls_;
    // The last TLS session of each host, so that a new connection resumes it instead of paying
    // for a full handshake.
    QHash<QString, QByteArray> sessionTickets_;
    ConnectionRule rule_;
    AuthHeaderInterceptor interceptor_;
};

} // namespace snapvane::service
