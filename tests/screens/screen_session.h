#pragma once

#include "dev_service_process.h"

#include "app/i18n/localization.h"

#include <QJsonArray>
#include <QString>

#include <QTemporaryDir>

#include <memory>

// What every screen test shares: a real dev service on a free port that the app's service layer
// talks to, the app's texts in English and Turkish, and the demo account's token in the keyring
// of the test session.
class ScreenSession {
  public:
    ScreenSession() = default;
    ~ScreenSession();
    ScreenSession(const ScreenSession&) = delete;
    ScreenSession& operator=(const ScreenSession&) = delete;

    // Starts the service and points the process-wide service client at it. Call once, before
    // anything uses the service client.
    bool start();
    QString errorText() const { return error_; }

    snapvane::testsupport::DevServiceProcess& service() { return *service_; }
    // The service goes away (connections to its port are refused), and comes back on the same
    // port with the same data.
    bool stopService();
    bool restartService();

    // Makes "en" or "tr" the language the view models and pages read.
    snapvane::i18n::Localization& useLanguage(const QString& code);
    snapvane::i18n::Localization& localization() { return *current_; }

    // Logs the demo user in through the app's own LoginService, storing its token.
    bool loginDemo();
    // The app's request log entries whose path is `path` (below /api/).
    int requestsTo(const QString& path);

    // A fault rule for one endpoint; `extra` members are merged in.
    static QJsonObject rule(const QString& method, const QString& path, const QJsonObject& extra);

  private:
    QTemporaryDir serviceData_;
    std::unique_ptr<snapvane::testsupport::DevServiceProcess> service_;
    std::unique_ptr<snapvane::i18n::Localization> english_;
    std::unique_ptr<snapvane::i18n::Localization> turkish_;
    snapvane::i18n::Localization* current_ = nullptr;
    QString error_;
};
