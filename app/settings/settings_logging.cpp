/*
 * Defines the one logging category that both settings stores write to.
 */
#include "app/settings/settings_logging.h"

namespace snapvane::settings {

Q_LOGGING_CATEGORY(lcSettings, "snapvane.settings", QtWarningMsg)

} // namespace snapvane::settings
