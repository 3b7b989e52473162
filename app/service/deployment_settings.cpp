/*
 * Turns the macros defined by the build into QString values; a changed setting takes effect only
 * after a rebuild.
 */
#include "app/service/deployment_settings.h"

namespace snapvane::service {

QString compiledServiceBaseUrl() {
    return QStringLiteral(SNAPVANE_SERVICE_BASE_URL);
}

QString webFrontEndBaseUrl() {
    return QStringLiteral(SNAPVANE_WEB_FRONTEND_BASE_URL);
}

QString compiledExtraCaFile() {
    return QStringLiteral(SNAPVANE_EXTRA_CA_FILE);
}

} // namespace snapvane::service
