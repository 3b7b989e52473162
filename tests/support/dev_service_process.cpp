/*
 * Runs the development service as a child process and talks to it over HTTPS. Construction does
 * the whole start: it launches the binary, reads addresses and file paths from its standard
 * output, loads the admin secret and sends a probe request. The port, CA file and secret gained
 * there feed the later requests, which all pass through send(); admin() adds the secret on top.
 * Failures are not thrown: a failed start leaves isReady() false with a text in error_, and the
 * helpers answer with false or an empty value.
 */
#include "dev_service_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTimer>

namespace snapvane::testsupport {

// HTTP header names ignore case, so "content-type" finds "Content-Type". The first match wins; a
// missing header and one with an empty value both give an empty array.
QByteArray HttpAnswer::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

DevServiceProcess::DevServiceProcess() : DevServiceProcess(Options{}) {}

DevServiceProcess::DevServiceProcess(const Options& options) {
    ready_ = start(options);
}

// The service first gets 10 seconds to end by itself and is killed only after that. Waiting here
// matters because tempDir_ removes the data folder when the members are destroyed, by which time
// the service should no longer be using it.
DevServiceProcess::~DevServiceProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

QString DevServiceProcess::defaultBinary() {
    return QStringLiteral(SNAPVANE_BIN_DIR "/snapvane-devservice");
}

QString DevServiceProcess::defaultTlsDir() {
    return QStringLiteral(SNAPVANE_BUILD_DIR "/devservice-tls");
}

// The first step that fails sets error_ and ends the start. A process already launched by then
// keeps running until stop() or the destructor.
bool DevServiceProcess::start(const Options& options) {
    dataDir_ = options.dataDir;
    if (dataDir_.isEmpty()) {
        // Only a folder made here is owned by tempDir_ and removed with it; one given by the
        // caller is left in place.
        tempDir_ =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + "/snapvane-devservice-test-XXXXXX");
        if (!tempDir_->isValid()) {
            error_ = "cannot create a temporary folder";
            return false;
        }
        dataDir_ = tempDir_->filePath("data");
    }
    // loginDemo() sends this password. The command line carries it only if the caller set one, so
    // the default text has to match what the service uses by itself.
    demoPassword_ =
        options.demoPassword.isEmpty() ? defaultDemoPasswordText() : options.demoPassword;

    QStringList args{"--port", QString::number(options.port), "--data-dir", dataDir_};
    if (!options.tlsDir.isEmpty())
        args << "--tls-dir" << options.tlsDir;
    if (!options.demoPassword.isEmpty())
        args << "--demo-password" << options.demoPassword;
    if (!options.answerStyle.isEmpty())
        args << "--answer-style" << options.answerStyle;

    const QString binary = options.binary.isEmpty() ? defaultBinary() : options.binary;
    if (!options.workingDirectory.isEmpty())
        process_.setWorkingDirectory(options.workingDirectory);
    if (!options.environment.isEmpty())
        process_.setProcessEnvironment(options.environment);
    // The service's diagnostics go straight to the test's own error output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setReadChannel(QProcess::StandardOutput);
    process_.start(binary, args);
    if (!process_.waitForStarted(10000)) {
        error_ = "cannot start " + binary + ": " + process_.errorString();
        return false;
    }

    QString secretFile;
    QString apiUrl;
    QDeadlineTimer deadline(options.startTimeoutMs);
    bool sawReady = false;
    // The loop ends on the "ready" line, at the deadline, or when the process has exited with no
    // complete line left to read.
    while (!sawReady && !deadline.hasExpired()) {
        // Buffered lines are checked first, because waiting would look for new data and could
        // stall on lines already received. The lower bound of 1 keeps the timeout positive, as a
        // negative one means waiting without limit.
        if (!process_.canReadLine() && !process_.waitForReadyRead(static_cast<int>(
                                           qMax<qint64>(1, deadline.remainingTime())))) {
            if (process_.state() == QProcess::NotRunning)
                break;
            continue;
        }
        // An incomplete line stays in the buffer until its line break arrives, so a prefix is
        // never matched against half a line.
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            output_ += line + '\n';
            // Each mid() offset is the length of its prefix: "admin secret file: " has 19
            // characters, so the path starts at index 19.
            if (line.startsWith("api: "))
                apiUrl = line.mid(5);
            else if (line.startsWith("ca: "))
                caFile_ = line.mid(4);
            else if (line.startsWith("admin secret file: "))
                secretFile = line.mid(19);
            else if (line == "ready")
                sawReady = true;
        }
    }
    if (!sawReady) {
        error_ = "snapvane-devservice did not get ready:\n" + output_;
        return false;
    }
    port_ = static_cast<quint16>(QUrl(apiUrl).port());
    QFile secret(secretFile);
    if (!secret.open(QIODevice::ReadOnly)) {
        error_ = "cannot read the admin secret " + secretFile;
        return false;
    }
    // Trimming drops a trailing line break, which must not end up in the request header.
    adminSecret_ = secret.readAll().trimmed();

    // Ready means it answers over TLS with the CA it printed.
    const HttpAnswer probe = send("GET", "web/");
    if (probe.error != QNetworkReply::NoError || probe.status != 200) {
        error_ = "snapvane-devservice does not answer: " + probe.errorString + "\n" + output_;
        return false;
    }
    return true;
}

QUrl DevServiceProcess::originUrl() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port_));
}

// The closing slash matters when relative paths are resolved: "etkinlik" becomes /api/etkinlik,
// while without the slash it would replace "api".
QUrl DevServiceProcess::serviceBaseUrl() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/api/").arg(port_));
}

QUrl DevServiceProcess::webFrontEndBaseUrl() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/web/").arg(port_));
}

// The CA is added to a copy of the default configuration, so other connections in the test process
// do not gain trust in it.
QSslConfiguration DevServiceProcess::sslConfiguration() const {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(caFile_));
    return config;
}

// Blocks until the reply is finished or aborted. The manager lives for this call only, so no
// cookies or open connections carry over between requests.
HttpAnswer DevServiceProcess::send(const QByteArray& method, const QString& pathBelowOrigin,
                                   const QByteArray& body,
                                   const QList<QPair<QByteArray, QByteArray>>& headers,
                                   int timeoutMs) {
    HttpAnswer answer;
    QNetworkAccessManager manager;
    QNetworkRequest request(originUrl().resolved(QUrl(pathBelowOrigin)));
    request.setSslConfiguration(sslConfiguration());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A timeout takes the same way out as a normal end: abort() makes the reply emit finished,
    // which quits the loop, and the answer then carries the cancellation error.
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // If the reply has already finished, its signal is over and nothing but the timer would be
    // left to end the loop.
    if (!reply->isFinished())
        loop.exec();

    answer.error = reply->error();
    answer.errorString = reply->errorString();
    // Without an HTTP response the attribute is unset and the status becomes 0, so the helpers'
    // comparison with 200 fails.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.headers = reply->rawHeaderPairs();
    answer.body = reply->readAll();
    delete reply;
    return answer;
}

HttpAnswer DevServiceProcess::admin(const QByteArray& method, const QString& path,
                                    const QByteArray& body) {
    return send(method, "__admin/" + path, body, {{"X-Admin-Secret", adminSecret_}});
}

bool DevServiceProcess::setFaults(const QJsonArray& rules) {
    const QJsonObject doc{{"rules", rules}};
    return admin("POST", "faults", QJsonDocument(doc).toJson(QJsonDocument::Compact)).status == 200;
}

bool DevServiceProcess::clearFaults() {
    return admin("DELETE", "faults").status == 200;
}

// A failed call also gives an empty array, so an empty result alone does not prove that no request
// was made.
QJsonArray DevServiceProcess::requests() {
    return QJsonDocument::fromJson(admin("GET", "requests").body).array();
}

bool DevServiceProcess::clearRequests() {
    return admin("DELETE", "requests").status == 200;
}

bool DevServiceProcess::setAnswerStyle(const QString& style) {
    const QJsonObject doc{{"style", style}};
    return admin("PUT", "answer-style", QJsonDocument(doc).toJson(QJsonDocument::Compact)).status ==
           200;
}

QJsonObject DevServiceProcess::eventInfo(qint64 eventId) {
    const HttpAnswer answer = admin("GET", "events/" + QString::number(eventId));
    return answer.status == 200 ? QJsonDocument::fromJson(answer.body).object() : QJsonObject{};
}

// Each title becomes an object of its own: the title "A" is sent as {"EtkinlikBaslik":"A"} in the
// events list.
QJsonObject DevServiceProcess::createUser(const QString& email, const QString& password,
                                          const QStringList& eventTitles) {
    QJsonArray events;
    for (const QString& title : eventTitles)
        events.append(QJsonObject{{"EtkinlikBaslik", title}});
    const QJsonObject doc{{"eposta", email}, {"sifre", password}, {"events", events}};
    const HttpAnswer answer =
        admin("POST", "users", QJsonDocument(doc).toJson(QJsonDocument::Compact));
    return answer.status == 200 ? QJsonDocument::fromJson(answer.body).object() : QJsonObject{};
}

QString DevServiceProcess::loginDemo() {
    const QJsonObject doc{{"eposta", demoUser()}, {"sifre", demoPassword_}};
    const HttpAnswer answer =
        send("POST", "api/kullanici/login", QJsonDocument(doc).toJson(QJsonDocument::Compact),
             {{"Content-Type", "application/json; charset=utf-8"}});
    QJsonDocument parsed = QJsonDocument::fromJson(answer.body);
    // The record may come as its JSON text or wrapped in a JSON string.
    if (!parsed.isObject()) {
        // The brackets turn a bare JSON string into a one-element array that QJsonDocument can
        // hold. The string inside, for example {"Token":"abc"}, is then parsed as a document of
        // its own.
        const QJsonDocument wrapper = QJsonDocument::fromJson("[" + answer.body + "]");
        parsed = QJsonDocument::fromJson(wrapper.array().at(0).toString().toUtf8());
    }
    return parsed.object().value("Token").toString();
}

// Returns false if the process has already ended, so a second call after a successful stop is
// false too. Unlike the destructor it never kills: after 10 seconds it gives up and leaves the
// process running.
bool DevServiceProcess::stop() {
    if (process_.state() == QProcess::NotRunning)
        return false;
    process_.terminate();
    if (!process_.waitForFinished(10000))
        return false;
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

bool DevServiceProcess::isRunning() const {
    return process_.state() == QProcess::Running;
}

} // namespace snapvane::testsupport
