#include "service_session.h"

#include "command_registry.h"
#include "interrupt_handler.h"

#include "app/i18n/localization.h"
#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"
#include "app/service/network_manager.h"
#include "app/service/request_error.h"
#include "app/settings/cache_manager.h"
#include "app/settings/protected_store.h"
#include "app/upload/link_state.h"
#include "app/upload/run_texts.h"

#include <QDateTime>
#include <QEventLoop>
#include <QMetaEnum>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace snapvane::cli {

int connectService(const ServiceOptions& options) {
    try {
        service::NetworkManager::install(std::make_unique<service::NetworkManager>(
            service::NetworkManager::Options::withOverrides(options.serviceUrl, options.caFile)));
    } catch (const std::invalid_argument& e) {
        printError(QString::fromStdString(e.what()));
        return exitUsage;
    } catch (const std::exception& e) {
        printError(QString::fromStdString(e.what()));
        return exitFailure;
    }
    return exitOk;
}

QString describeServiceFailure(const std::exception& failure) {
    const QString url = service::NetworkManager::instance().baseUrl();
    if (const auto* request = dynamic_cast<const service::RequestError*>(&failure)) {
        const char* code =
            QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(request->code());
        return QStringLiteral("no answer from %1: %2 (%3)")
            .arg(url, request->message(), QLatin1String(code ? code : "UnknownNetworkError"));
    }
    if (dynamic_cast<const service::ServiceError*>(&failure))
        return QStringLiteral("unexpected answer from %1: %2")
            .arg(url, QString::fromStdString(failure.what()));
    return describeFailure(failure);
}

QString describeFailure(const std::exception& failure) {
    QString why = QString::fromStdString(failure.what());
    // Common on a server or over ssh, where no desktop session starts a keyring.
    if (dynamic_cast<const settings::ProtectedStoreError*>(&failure))
        why += QStringLiteral(" (the login is kept in the system keyring: this needs a Secret "
                              "Service such as gnome-keyring on the session's D-Bus)");
    return why;
}

namespace {

// Ctrl-C while the service is waited for: nothing was sent, so the command just ends.
struct WaitInterrupted {};

// The event list, tried again while its connection cannot be opened.
std::vector<service::EventModel> eventsWaitingForLink() {
    upload::LinkState link;
    // Made at the first wait only: a command whose service answers keeps the default Ctrl-C.
    std::unique_ptr<InterruptHandler> interrupts;
    bool interrupted = false;
    while (true) {
        try {
            auto events = service::blockingWait(service::EventService::instance().getEvents());
            if (interrupted)
                throw WaitInterrupted{};
            return events;
        } catch (const service::RequestError& error) {
            if (!error.neverLeft())
                throw;
        }
        if (interrupted)
            throw WaitInterrupted{};
        // The wait line is the app's text; a command that did not need texts before loads them.
        if (!i18n::Localization::current())
            chooseAppLanguage();
        const std::chrono::milliseconds pause = link.failed(QDateTime::currentDateTime());
        writeError(upload::linkWaitText(link, {}, appText) + u'\n');
        if (!interrupts) {
            interrupts = std::make_unique<InterruptHandler>();
            QObject::connect(interrupts.get(), &InterruptHandler::interrupted,
                             [&interrupted] { interrupted = true; });
        }
        QEventLoop loop;
        QTimer::singleShot(pause, &loop, &QEventLoop::quit);
        QObject::connect(interrupts.get(), &InterruptHandler::interrupted, &loop,
                         &QEventLoop::quit);
        loop.exec();
        if (interrupted)
            throw WaitInterrupted{};
        link.retrying();
    }
}

} // namespace

std::optional<std::vector<service::EventModel>> fetchEventsOrReport(bool waitForLink,
                                                                    int& status) {
    status = exitFailure;
    try {
        if (waitForLink)
            return eventsWaitingForLink();
        return service::blockingWait(service::EventService::instance().getEvents());
    } catch (const WaitInterrupted&) {
        printError(QStringLiteral("cancelled while waiting for the service; nothing was sent"));
        status = InterruptHandler::exitCancelled;
        return std::nullopt;
    } catch (const std::exception& e) {
        QString why = describeServiceFailure(e);
        // An answer that is no event list mostly means the service refused the login; the
        // details of what the list lacks then only hide that.
        if (dynamic_cast<const service::ServiceError*>(&e) &&
            !dynamic_cast<const service::RequestError*>(&e)) {
            try {
                if (!service::blockingWait(settings::CacheManager::instance().getToken()))
                    why = QStringLiteral("not logged in: run snapvane-cli login first");
                else
                    why += QStringLiteral(" (if the login has expired, run snapvane-cli login "
                                          "again)");
            } catch (const settings::ProtectedStoreError&) {
            }
        }
        printError(QStringLiteral("could not list the events: %1").arg(why));
        return std::nullopt;
    }
}

} // namespace snapvane::cli
