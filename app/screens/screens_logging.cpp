/*
 * Defines the one logging category object that the screens' sources share.
 */
#include "app/screens/screens_logging.h"

namespace snapvane::screens {

Q_LOGGING_CATEGORY(lcScreens, "snapvane.screens", QtWarningMsg)

} // namespace snapvane::screens
