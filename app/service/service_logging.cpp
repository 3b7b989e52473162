/*
 * Holds the one definition behind the logging category declared in the header.
 */
#include "app/service/service_logging.h"

namespace snapvane::service {

Q_LOGGING_CATEGORY(lcService, "snapvane.service", QtWarningMsg)

} // namespace snapvane::service
