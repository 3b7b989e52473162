/*
 * Defines the session's logging category, with warning as its default threshold.
 */
#include "app/session/session_logging.h"

namespace snapvane::session {

Q_LOGGING_CATEGORY(lcSession, "snapvane.session", QtWarningMsg)

} // namespace snapvane::session
