#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace snapvane::testsupport {

// One HTTP exchange as the wire carried it (redirects are not followed).
struct HttpAnswer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const;
};

// Runs snapvane-devservice for one test: a fresh temporary data folder, a free port (or a
// given one), waits until it answers over HTTPS, and stops it again in the destructor.
// The admin helpers block in a local event loop, so a QCoreApplication must exist.
class DevServiceProcess {
  public:
    struct Options {
        quint16 port = 0;     // 0: a free port chosen by the service
        QString tlsDir;       // empty: <data dir>/tls; defaultTlsDir() for the app's compiled-in CA
        QString dataDir;      // empty: a fresh temporary folder, removed afterwards
        QString demoPassword; // empty: the service's default
        QString answerStyle;  // empty: the service's default ("alternate"), or "text"/"jsonstring"
        QString binary;       // empty: defaultBinary()
        QString workingDirectory;          // empty: the caller's
        QProcessEnvironment environment{}; // empty: the caller's
        int startTimeoutMs = 30000;
    };

    DevServiceProcess();
    explicit DevServiceProcess(const Options& options);
    ~DevServiceProcess();
    DevServiceProcess(const DevServiceProcess&) = delete;
    DevServiceProcess& operator=(const DevServiceProcess&) = delete;

    // True once the service printed its addresses and answered one HTTPS request.
    bool isReady() const { return ready_; }
    // Why start failed, with what the process printed.
    QString errorText() const { return error_; }

    static QString defaultBinary();
    // <build>/devservice-tls: the CA that the dev build of the app trusts.
    static QString defaultTlsDir();
    static QString defaultDemoUser() { return QStringLiteral("demo@snapvane.test"); }
    static QString defaultDemoPasswordText() { return QStringLiteral("snapvane-demo"); }

    quint16 port() const { return port_; }
    QUrl serviceBaseUrl() const;     // https://127.0.0.1:PORT/api/
    QUrl webFrontEndBaseUrl() const; // https://127.0.0.1:PORT/web/
    QUrl originUrl() const;          // https://127.0.0.1:PORT/
    QString caFile() const { return caFile_; }
    QString dataDir() const { return dataDir_; }
    QString demoUser() const { return defaultDemoUser(); }
    QString demoPassword() const { return demoPassword_; }
    QByteArray adminSecret() const { return adminSecret_; }
    // The system's CAs plus the service's own.
    QSslConfiguration sslConfiguration() const;

    // Admin API. setFaults replaces the rules; each rule as documented in devservice/README.md.
    bool setFaults(const QJsonArray& rules);
    bool clearFaults();
    QJsonArray requests();
    bool clearRequests();
    bool setAnswerStyle(const QString& style);
    // The event with its stored photos: {"YuklenenResimSayisi", "photos":[{"KayitNo",
    // "DosyaAdi", "file", "size", "sizeOnDisk"}], ...}; empty when unknown.
    QJsonObject eventInfo(qint64 eventId);
    // A further account with events of the given titles (status 4); returns
    // {"KullaniciId", "EtkinlikIdleri":[...]}.
    QJsonObject createUser(const QString& email, const QString& password,
                           const QStringList& eventTitles = {});
    // Logs the demo user in and returns the token (empty on failure).
    QString loginDemo();

    // A raw request below the origin (e.g. "api/etkinlik?EtkinlikDurumId=4", "web/").
    HttpAnswer send(const QByteArray& method, const QString& pathBelowOrigin,
                    const QByteArray& body = {},
                    const QList<QPair<QByteArray, QByteArray>>& headers = {},
                    int timeoutMs = 60000);
    HttpAnswer admin(const QByteArray& method, const QString& path, const QByteArray& body = {});

    // Sends SIGTERM and waits; true when the process ended by itself with exit code 0.
    bool stop();
    bool isRunning() const;
    qint64 processId() const { return process_.processId(); }
    QString output() const { return output_; }

  private:
    bool start(const Options& options);

    std::unique_ptr<QTemporaryDir> tempDir_;
    QProcess process_;
    bool ready_ = false;
    QString error_;
    QString output_;
    quint16 port_ = 0;
    QString caFile_;
    QString dataDir_;
    QString demoPassword_;
    QByteArray adminSecret_;
};

} // namespace snapvane::testsupport
