#include "app/service/network_manager.h"

#include "app/service/ca_file_location.h"
#include "app/service/deployment_settings.h"
#include "app/service/request_body.h"
#include "app/service/request_error.h"
#include "app/service/response_body.h"
#include "app/service/service_logging.h"
#include "app/settings/cache_manager.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTimer>

#include <stdexcept>

namespace snapvane::service {

namespace {

std::unique_ptr<NetworkManager>& installed() {
    static std::unique_ptr<NetworkManager> manager;
    return manager;
}

bool& instanceUsed() {
    static bool used = false;
    return used;
}

QByteArray firstContentType(const QNetworkReply& reply) {
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        if (name.compare("content-type", Qt::CaseInsensitive) == 0) {
            // Repeated headers arrive joined by ", "; the first one counts.
            const qsizetype comma = value.indexOf(',');
            return comma < 0 ? value : value.left(comma);
        }
    }
    return {};
}

QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>>& headers, const char* name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Qt closes a connection whose answer says so; the next request opening one is no surprise then.
bool saysClose(const QByteArray& connectionHeader) {
    for (const QByteArray& token : connectionHeader.split(','))
        if (token.trimmed().compare("close", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

NetworkManager::Options NetworkManager::Options::compiled() {
    Options options;
    options.baseUrl = compiledServiceBaseUrl();
    const QString caFile = compiledCaFileLocation();
    if (!caFile.isEmpty()) {
        try {
            options.extraCaPem = readCaFile(caFile);
        } catch (const std::exception& e) {
            // Only the system CAs are trusted then; a service with another CA fails its TLS check.
            qCWarning(lcService, "%s", e.what());
        }
    }
    return options;
}

NetworkManager::Options NetworkManager::Options::withOverrides(const QString& serviceUrl,
                                                               const QString& caFile) {
    Options options;
    if (caFile.isEmpty()) {
        options = compiled();
    } else {
        options.baseUrl = compiledServiceBaseUrl();
        options.extraCaPem = readCaFile(caFile);
    }
    if (!serviceUrl.isEmpty()) {
        const QUrl url(serviceUrl, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
            url.hasQuery() || url.hasFragment())
            throw std::invalid_argument(
                QStringLiteral("the service URL must be an absolute https URL, got \"%1\"")
                    .arg(serviceUrl)
                    .toStdString());
        options.baseUrl =
            serviceUrl.endsWith(QLatin1Char('/')) ? serviceUrl : serviceUrl + QLatin1Char('/');
    }
    return options;
}

QByteArray NetworkManager::Options::readCaFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ServiceError(QStringLiteral("cannot read the CA file %1: %2")
                               .arg(path, file.errorString())
                               .toStdString());
    QByteArray pem = file.readAll();
    if (QSslCertificate::fromData(pem, QSsl::Pem).isEmpty())
        throw ServiceError(
            QStringLiteral("the CA file %1 holds no PEM certificate").arg(path).toStdString());
    return pem;
}

NetworkManager& NetworkManager::instance() {
    instanceUsed() = true;
    auto& manager = installed();
    if (!manager)
        manager = std::make_unique<NetworkManager>(Options::compiled());
    static const bool releasedWithApplication = [] {
        // Open TLS sockets need the application object when they close; a static destructor
        // would run after it is gone.
        qAddPostRoutine([] { installed().reset(); });
        return true;
    }();
    (void)releasedWithApplication;
    return *manager;
}

void NetworkManager::install(std::unique_ptr<NetworkManager> manager) {
    if (instanceUsed())
        throw std::logic_error("NetworkManager::install after the instance was first used");
    installed() = std::move(manager);
}

NetworkManager::NetworkManager(Options options)
    : NetworkManager(std::move(options), settings::CacheManager::instance()) {}

NetworkManager::NetworkManager(Options options, settings::CacheManager& cache)
    : options_(std::move(options)), client_(std::make_unique<QNetworkAccessManager>()),
      rule_({options_.freshFor, options_.settleAfterAnswer, options_.distrustFor}),
      interceptor_(cache) {
    tls_ = QSslConfiguration::defaultConfiguration();
    // Keeps the session of each handshake, so that the next new connection can resume it.
    tls_.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    // Adding CAs switches off the on-demand loading of the system's roots, so they are listed
    // explicitly; verification itself stays as configured by default.
    QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    if (!options_.extraCaPem.isEmpty())
        authorities += QSslCertificate::fromData(options_.extraCaPem, QSsl::Pem);
    tls_.setCaCertificates(authorities);
    client_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

NetworkManager::~NetworkManager() = default;

QNetworkAccessManager* NetworkManager::clientForBody(OwnClient& own, ConnectionRule::Route route) {
    if (route == ConnectionRule::Route::own) {
        own.reset(new QNetworkAccessManager);
        return own.get();
    }
    if (route == ConnectionRule::Route::clearFirst)
        closeIdleConnections();
    return client_.get();
}

void NetworkManager::closeIdleConnections() {
    // Keeps the client and its settings; a new connection resumes the TLS session kept here.
    client_->clearConnectionCache();
    rule_.cleared();
}

namespace {

QString originOf(const QUrl& url) {
    return url.scheme() + QLatin1String("://") + url.host() + QLatin1Char(':') +
           QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

} // namespace

QSslConfiguration NetworkManager::tlsFor(const QUrl& url) const {
    QSslConfiguration tls = tls_;
    if (const auto ticket = sessionTickets_.constFind(originOf(url));
        ticket != sessionTickets_.constEnd())
        tls.setSessionTicket(*ticket);
    return tls;
}

void NetworkManager::keepSessionTicket(const QUrl& url, const QSslConfiguration& used) {
    const QByteArray ticket = used.sessionTicket();
    if (!ticket.isEmpty())
        sessionTickets_.insert(originOf(url), ticket);
}

QUrl NetworkManager::urlFor(const QString& path) const {
    QString joined = options_.baseUrl + path;
    const qsizetype schemeEnd = joined.indexOf(QLatin1String("://"));
    qsizetype pathEnd = joined.indexOf(QLatin1Char('?'));
    if (pathEnd < 0)
        pathEnd = joined.size();
    for (qsizetype i = schemeEnd < 0 ? 0 : schemeEnd + 3; i + 1 < pathEnd;) {
        if (joined[i] == QLatin1Char('/') && joined[i + 1] == QLatin1Char('/')) {
            joined.remove(i, 1);
            --pathEnd;
        } else {
            ++i;
        }
    }
    return QUrl(joined);
}

QCoro::Task<HttpResponse> NetworkManager::get(QString path) {
    RequestOptions options;
    options.method = "GET";
    options.url = urlFor(path);
    co_return co_await send(std::move(options));
}

QCoro::Task<HttpResponse> NetworkManager::post(QString path, QByteArray jsonBody,
                                               std::function<void(qint64, qint64)> onBodyProgress) {
    RequestOptions options;
    options.method = "POST";
    options.url = urlFor(path);
    options.body = std::move(jsonBody);
    options.onBodyProgress = std::move(onBodyProgress);
    co_return co_await send(std::move(options));
}

QCoro::Task<HttpResponse> NetworkManager::send(RequestOptions options) {
    if (options.method != "GET" && options.method != "HEAD")
        options.headers.set("content-type", QByteArray(jsonContentType));
    co_await interceptor_.onRequest(options);

    // Redirects are followed here rather than by Qt, so that every hop is one request of its own
    // with the body given afresh, and nothing inside Qt has to rewind a body that was sent.
    for (int redirects = 0;; ++redirects) {
        // A redirect's next hop goes on a new connection: the answer that sent it may have closed
        // its own, and the hop leaves right after it.
        WireAnswer answer = co_await exchange(options, redirects > 0);
        const QByteArray location = headerValue(answer.headers, "location");
        if (!isRedirect(answer.statusCode) || location.isEmpty()) {
            HttpResponse response;
            response.statusCode = answer.statusCode;
            response.headers = std::move(answer.headers);
            response.body =
                responseBodyValue(std::string_view(answer.body.constData(), answer.body.size()),
                                  answer.contentType.toStdString());
            co_return response;
        }
        if (redirects >= options_.maxRedirects)
            throw RequestError(QNetworkReply::TooManyRedirectsError,
                               QStringLiteral("more than %1 redirects in a row from %2")
                                   .arg(options_.maxRedirects)
                                   .arg(options.url.toDisplayString()));
        const QUrl target = options.url.resolved(QUrl::fromEncoded(location));
        const QString scheme = target.scheme();
        if (!target.isValid() || target.host().isEmpty() ||
            (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
            throw RequestError(QNetworkReply::ProtocolUnknownError,
                               QStringLiteral("redirect to an unusable address: %1")
                                   .arg(QString::fromLatin1(location)));
        if (options.url.scheme() == QLatin1String("https") && scheme != QLatin1String("https"))
            throw RequestError(
                QNetworkReply::InsecureRedirectError,
                QStringLiteral("redirect from https to %1 refused").arg(target.toDisplayString()));
        // 307 and 308 repeat the request as it was; the others continue with a GET, as browsers do.
        if (answer.statusCode != 307 && answer.statusCode != 308 && options.method != "HEAD") {
            options.method = "GET";
            options.body.clear();
            options.headers.set("content-type", std::nullopt);
        }
        // The login token is for the service alone: a hop to another origin goes without it.
        if (target.scheme() != options.url.scheme() || target.host() != options.url.host() ||
            target.port(-1) != options.url.port(-1))
            options.headers.set(AuthHeaderInterceptor::headerName, std::nullopt);
        options.url = target;
    }
}

QCoro::Task<NetworkManager::WireAnswer> NetworkManager::exchange(RequestOptions options,
                                                                 bool newConnection) {
    using Clock = ConnectionRule::Clock;
    const bool withBody = options.method != "GET" && options.method != "HEAD";
    if (withBody && !newConnection) {
        if (const auto settle = rule_.settleLeft(Clock::now()); settle > Clock::duration::zero())
            co_await QCoro::sleepFor(settle);
    }

    QNetworkRequest request(options.url);
    request.setSslConfiguration(tlsFor(options.url));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(options_.transferTimeout.count()));
    for (const auto& [name, value] : options.headers.entries()) {
        if (value)
            request.setRawHeader(name, *value);
    }
    if (!rule_.keepAlive(Clock::now()))
        request.setRawHeader("Connection", "close");

    // Should the service close the kept-alive connection under a request with a body anyway, the
    // body refuses to be sent again. Requests without a body may be sent again by Qt.
    OwnClient ownClient(nullptr, [](QNetworkAccessManager* c) { c->deleteLater(); });
    QNetworkAccessManager* client =
        withBody ? clientForBody(ownClient, rule_.routeForBody(Clock::now(), newConnection))
                 : client_.get();
    RequestBody* body = nullptr;
    if (withBody) {
        body = new RequestBody(options.body);
        request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        // Unbuffered, Qt reads the body from the device itself and must ask it to rewind.
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    }

    QNetworkReply* raw = nullptr;
    if (options.method == "GET")
        raw = client->get(request);
    else if (options.method == "HEAD")
        raw = client->head(request);
    else
        raw = client->sendCustomRequest(request, options.method, body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        raw, [](QNetworkReply* r) { r->deleteLater(); });
    if (body) {
        body->setParent(raw);
        QObject::connect(raw, &QNetworkReply::metaDataChanged, body, &RequestBody::answerArrived);
        if (options.onBodyProgress)
            QObject::connect(raw, &QNetworkReply::uploadProgress, raw,
                             [progress = options.onBodyProgress](qint64 sent, qint64 total) {
                                 if (total > 0)
                                     progress(sent, total);
                             });
    }
    const bool shared = client == client_.get();
    // A connection opened for it instead means the service closed the kept-alive one.
    const bool expectsKeptAlive = shared && rule_.expectsKeptAlive(Clock::now());
    bool opened = false;
    if (expectsKeptAlive)
        QObject::connect(raw, &QNetworkReply::socketStartedConnecting, raw,
                         [&opened] { opened = true; });
    if (shared)
        rule_.started(Clock::now());
    struct Done {
        ConnectionRule* rule; // null for a client of its own
        bool connectionKept = false;
        ~Done() {
            if (rule)
                rule->finished(Clock::now(), connectionKept);
        }
    } done{shared ? &rule_ : nullptr};

    // Qt's transfer time-out also covers connecting; this shorter one ends a connection attempt
    // that gets no answer at all.
    bool connectTimedOut = false;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    connectTimer.setInterval(options_.connectTimeout);
    QObject::connect(&connectTimer, &QTimer::timeout, raw, [&connectTimedOut, raw] {
        connectTimedOut = true;
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::socketStartedConnecting, &connectTimer,
                     qOverload<>(&QTimer::start));
    for (auto signal :
         {&QNetworkReply::encrypted, &QNetworkReply::requestSent, &QNetworkReply::metaDataChanged})
        QObject::connect(raw, signal, &connectTimer, &QTimer::stop);

    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
    connectTimer.stop();
    if (expectsKeptAlive && (opened || (body && body->refusedRewind())))
        rule_.keptAliveLost(Clock::now());
    if (options.url.scheme() == QLatin1String("https"))
        keepSessionTicket(options.url, raw->sslConfiguration());

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    if (error != QNetworkReply::NoError) {
        // Errors from 200 up are Qt's names for HTTP status codes; the answer arrived and is
        // used like any other. Lower codes are transport failures.
        const bool statusOnly = error >= QNetworkReply::ContentAccessDenied && status.isValid();
        if (!statusOnly) {
            const auto delivery =
                RequestError::deliveryOf(error, connectTimedOut, body && body->touched());
            if (connectTimedOut)
                throw RequestError(QNetworkReply::TimeoutError,
                                   QStringLiteral("no connection to %1 within %2 ms")
                                       .arg(options.url.host())
                                       .arg(options_.connectTimeout.count()),
                                   delivery);
            if (error == QNetworkReply::OperationCanceledError)
                throw RequestError(QNetworkReply::TimeoutError,
                                   QStringLiteral("no data from the service for %1 ms")
                                       .arg(options_.transferTimeout.count()));
            if (body && body->refusedRewind())
                throw RequestError(QNetworkReply::RemoteHostClosedError,
                                   QStringLiteral("the connection to %1 was lost after the "
                                                  "request was sent; it was not sent again, as "
                                                  "the service may already have acted on it")
                                       .arg(options.url.host()));
            throw RequestError(error, raw->errorString(), delivery);
        }
    }

    WireAnswer answer;
    answer.statusCode = status.toInt();
    answer.headers = raw->rawHeaderPairs();
    answer.contentType = firstContentType(*raw);
    answer.body = raw->readAll();
    done.connectionKept = !saysClose(headerValue(answer.headers, "connection"));
    co_return answer;
}

} // namespace snapvane::service
