#include "service_session.h"

#include "command_registry.h"

#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"
#include "app/service/network_manager.h"
#include "app/settings/cache_manager.h"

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

std::optional<std::vector<service::EventModel>> fetchEventsOrReport() {
    try {
        return service::blockingWait(service::EventService::instance().getEvents());
    } catch (const std::exception& e) {
        QString hint;
        try {
            if (!service::blockingWait(settings::CacheManager::instance().getToken()))
                hint = QStringLiteral(" (no login token is stored: run snapvane-cli login first)");
        } catch (const std::exception&) {
        }
        printError(QStringLiteral("could not list the events: %1%2")
                       .arg(QString::fromStdString(e.what()), hint));
        return std::nullopt;
    }
}

} // namespace snapvane::cli
