/*
 * Holds the category's one definition, shared by users of the header.
 */
#include "app/power/power_logging.h"

namespace snapvane::power {

Q_LOGGING_CATEGORY(lcPower, "snapvane.power", QtWarningMsg)

} // namespace snapvane::power
