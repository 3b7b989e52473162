/*
 * Runs the dev service and connects the process-wide service client and the current language to
 * it. start() has to succeed first: it creates the service and both languages, which the other
 * members use without checking. Tests then log in, switch language or take the service down, and
 * read its request log to see what the app sent. The data folder belongs to the session, not to
 * the service process, so stored data survives a restart.
 */
#include "screen_session.h"

#include "app/i18n/translation_table.h"
#include "app/service/blocking_wait.h"
#include "app/service/login_service.h"
#include "app/service/network_manager.h"

#include <QJsonObject>

using namespace snapvane;

// The current language points at an object this session owns. The body runs before the members are
// destroyed, so the pointer is cleared while its target still exists.
ScreenSession::~ScreenSession() {
    i18n::Localization::setCurrent(nullptr);
}

bool ScreenSession::start() {
    testsupport::DevServiceProcess::Options serviceOptions;
    serviceOptions.dataDir = serviceData_.path();
    service_ = std::make_unique<testsupport::DevServiceProcess>(serviceOptions);
    if (!service_->isReady()) {
        error_ = service_->errorText();
        return false;
    }
    service::NetworkManager::Options options;
    options.baseUrl = service_->serviceBaseUrl().toString();
    options.extraCaPem = service::NetworkManager::Options::readCaFile(service_->caFile());
    // The client comes after the readiness check because its address and CA file are read from the
    // running service.
    service::NetworkManager::install(std::make_unique<service::NetworkManager>(options));

    english_ = std::make_unique<i18n::Localization>(i18n::Language{"en", "", ""},
                                                    *i18n::loadLanguageTexts("en"));
    turkish_ = std::make_unique<i18n::Localization>(i18n::Language{"tr", "", ""},
                                                    *i18n::loadLanguageTexts("tr"));
    // Needs both languages in place, as it picks one of them.
    useLanguage(QStringLiteral("en"));
    return true;
}

bool ScreenSession::stopService() {
    return service_->stop();
}

bool ScreenSession::restartService() {
    testsupport::DevServiceProcess::Options options;
    options.dataDir = serviceData_.path();
    // The port has to be read before the old process object is released.
    options.port = service_->port();
    // Released first on purpose: a plain assignment would build the new process while the old one
    // still held the port and data folder.
    service_.reset();
    service_ = std::make_unique<testsupport::DevServiceProcess>(options);
    if (!service_->isReady())
        error_ = service_->errorText();
    return service_->isReady();
}

i18n::Localization& ScreenSession::useLanguage(const QString& code) {
    // Any code other than "tr" selects English.
    current_ = code == QLatin1String("tr") ? turkish_.get() : english_.get();
    i18n::Localization::setCurrent(current_);
    return *current_;
}

bool ScreenSession::loginDemo() {
    const service::UserModel user =
        service::blockingWait(service::LoginService::instance().login(service::LoginRequest{
            service_->demoUser().toStdString(), service_->demoPassword().toStdString()}));
    // A token alone does not count as a login; the success flag must be true too.
    return user.Token.has_value() && user.BasariDurumu == true;
}

int ScreenSession::requestsTo(const QString& path) {
    int count = 0;
    for (const QJsonValue& request : service_->requests())
        if (request.toObject().value(QStringLiteral("path")).toString() == path)
            ++count;
    return count;
}

QJsonObject ScreenSession::rule(const QString& method, const QString& path,
                                const QJsonObject& extra) {
    QJsonObject rule{{QStringLiteral("method"), method}, {QStringLiteral("path"), path}};
    // An extra member with the key "method" or "path" replaces the one set above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        rule.insert(it.key(), it.value());
    return rule;
}
