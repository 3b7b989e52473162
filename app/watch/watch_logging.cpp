/*
 * Defines the watch logging category, silent below warnings by default.
 */
#include "app/watch/watch_logging.h"

namespace snapvane::watch {

Q_LOGGING_CATEGORY(lcWatch, "snapvane.watch", QtWarningMsg)

} // namespace snapvane::watch
