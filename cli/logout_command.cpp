// snapvane-cli logout: forgets the login on this computer, for the app and the command line alike.
#include "cli_support.h"
#include "command_registry.h"
#include "invocation.h"
#include "service_session.h"

#include "app/service/blocking_wait.h"
#include "app/settings/cache_manager.h"

#include <exception>

namespace {

using namespace snapvane;
using settings::CacheManager;
using settings::CacheManagerKey;

// Works on the local store alone: connectService is not called, and the service need not be
// reachable.
int run(const cli::Invocation&) {
    CacheManager& cache = CacheManager::instance();
    QStringList removed;
    try {
        // Read first only to say what was there; both are removed either way.
        if (service::blockingWait(cache.getToken()))
            removed << QStringLiteral("login token");
        // Asked separately, since either entry may be stored without the other.
        if (service::blockingWait(cache.getPassword()))
            removed << QStringLiteral("remembered password");
        // Waits for the removal to end, so that a failure reaches the catch below before success
        // is reported.
        service::blockingWait(
            cache.removeKeys({CacheManagerKey::token, CacheManagerKey::password}));
    } catch (const std::exception& e) {
        // describeServiceFailure would ask the network manager for its address, and this command
        // installs none.
        cli::printError(QStringLiteral("logout failed: %1").arg(cli::describeFailure(e)));
        return cli::exitFailure;
    }
    // Finding nothing is still a success, so a script may log out twice. With both entries the
    // other message ends in "login token and remembered password".
    if (removed.isEmpty())
        cli::printLine(QStringLiteral("not logged in: no login token or password was stored"));
    else
        cli::printLine(QStringLiteral("logged out: removed the stored %1")
                           .arg(removed.join(QStringLiteral(" and "))));
    return cli::exitOk;
}

const cli::CommandRegistration registration{{
    .name = QStringLiteral("logout"),
    .summary = QStringLiteral("Remove the stored login token and password."),
    .details = QStringLiteral("The app is logged out as well; a remembered user name stays."),
    .run = run,
}};

} // namespace
